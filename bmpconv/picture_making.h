// What every decoder shares: the bound on a picture's size, the buffers of
// its two forms, the text of a fault to get memory, and the unpacking of
// rows of 1-, 2- and 4-bit indexes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "bmpconv/picture.h"

namespace bmpconv::cli {

// The most pixels a picture may have: as many as the largest source file
// has bytes. Widths and heights then fit the signed 32-bit sizes of the
// conversions, and width x height any size_t.
inline constexpr std::uint64_t kMaxPicturePixels = (std::uint64_t{1} << 31) - 1;

// "Cant create work buffer!" without its "\r": a decoder's text when memory
// cannot be had.
[[nodiscard]] std::string NoMemoryText();

// The text for a picture larger than kMaxPicturePixels, or nothing.
[[nodiscard]] std::optional<std::string> CheckPictureSize(std::uint64_t width, std::uint64_t height);

// Gives the picture its size and zero-filled indexes (one byte a pixel) or
// colour form (four bytes a pixel). False when the memory cannot be had.
[[nodiscard]] bool MakeIndexes(Picture& picture, std::uint32_t width, std::uint32_t height);
[[nodiscard]] bool MakeColourForm(Picture& picture, std::uint32_t width, std::uint32_t height);

// The palette of 2^bits grey levels: entry v is v x 255 / (2^bits - 1) in
// each component (bits 1 to 8).
[[nodiscard]] Palette GreyRamp(int bits);

// One row of packed indexes (bits 1, 2, 4 or 8; the leftmost pixel in the
// high bits) spread to one byte a pixel. `packed` holds at least
// ceil(row.size() x bits / 8) bytes.
void UnpackRow(ByteView packed, int bits, std::span<std::uint8_t> row);

// Bytes of a packed row of `width` pixels.
[[nodiscard]] constexpr std::uint64_t PackedRowBytes(std::uint64_t width, int bits) {
    return (width * static_cast<std::uint64_t>(bits) + 7) / 8;
}

}  // namespace bmpconv::cli
