// A decoded PNG as the 8-bit bitmap that the dialog programs read, so that
// it goes through exactly the same checks and steps as a bitmap file: a
// 14-byte file header, a 40-byte info header (8 bits, no compression), the
// 256-entry colour table at offset 54 and the rows bottom-up from offset
// 1078, width bytes each.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "bmpconv/png_codec.h"
#include "core/buffer.h"

namespace bmpconv::cli {

inline constexpr std::uint32_t kBitmapPixelOffset = 14 + 40 + 4 * 256;

// The texts of a PNG that cannot become a bitmap.
inline constexpr std::string_view kNotIndexedPng =
    "not an indexed-colour PNG: reduce it to at most 256 colours first";
inline constexpr std::string_view kDamagedPngPrefix = "damaged PNG: ";

// Fills an in-memory bitmap while a decoder hands it the rows.
class BitmapFromPng final : public IndexedPictureSink {
public:
    // The bitmap must stay below the source length limit, as a file would.
    bool Begin(std::uint32_t width, std::uint32_t height, const ColourTable& colours) override;
    std::span<std::uint8_t> Row(std::uint32_t y) override;

    [[nodiscard]] ByteBuffer Take() { return std::move(bitmap_); }

private:
    ByteBuffer bitmap_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
};

// What a PNG source became: the bitmap's bytes, or the fault's text (the
// run's "File error\r" when the bitmap would be as large as no source may be).
using PngAsBitmap = std::variant<ByteBuffer, std::string>;

[[nodiscard]] PngAsBitmap ConvertPngToBitmap(ByteView png);

}  // namespace bmpconv::cli
