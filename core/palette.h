// The palette file: the 12-bit or 24-bit form of the bitmap's 256-entry
// colour table, and the name proposed for it. No dialog and no file here:
// the run asks the question and saves the bytes.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/converter.h"

namespace bmpconv {

enum class PaletteFormat { Bits12 = 12, Bits24 = 24 };

inline constexpr std::size_t kPaletteEntries = 256;

// Only the exact answer "12" gives 12 bits; every other answer gives 24.
[[nodiscard]] PaletteFormat DecidePaletteFormat(std::string_view answer);

// "12" or "24": the part of the proposed file name that names the format.
[[nodiscard]] std::string_view PaletteAnswer(PaletteFormat format);

// The palette file's bytes: 512 in 12-bit form (0x0R, 0xGB per colour) or
// 768 in 24-bit form (R, G, B), from the 256 entries of the colour table
// (see ColourTableOffset). Colour-table bytes past the end of the file read
// as 0.
class PaletteBytes {
public:
    [[nodiscard]] ByteView View() const& { return ByteView(storage_).first(length_); }
    ByteView View() const&& = delete;  // the bytes live in the object itself

private:
    friend PaletteBytes EncodePalette(ByteView sourceBytes, PaletteFormat format);
    std::array<std::uint8_t, kPaletteEntries * 3> storage_{};
    std::size_t length_ = 0;
};

[[nodiscard]] PaletteBytes EncodePalette(ByteView sourceBytes, PaletteFormat format);

// The proposed name of the palette file: BaseName, "_", "12" or "24", and
// "bit_palette.bin".
[[nodiscard]] std::string PaletteFileName(std::string_view baseName, PaletteFormat format);

}  // namespace bmpconv
