// Small 8-bit bitmaps for tests, built field by field.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/converter.h"

namespace bmpconv::testing {

struct BitmapSpec {
    std::int32_t width = 8;
    std::int32_t height = 1;
    std::uint16_t bitCount = 8;
    std::uint32_t compression = 0;
    // 40, or 108 / 124 for the longer headers: those get real colour masks
    // after the first 40 bytes, and the colour table follows the header.
    std::uint32_t infoHeaderSize = 40;
    // Extra bytes between the colour table and the pixel rows.
    std::uint32_t gapBeforePixels = 0;
    // Palette indexes of the picture, top row first, width x height of them;
    // written to the file bottom row first. Empty: every pixel is its index
    // (y * width + x) mod 256.
    std::vector<std::uint8_t> topDownPixels = {};
    // Colour table: entry i = blue, green, red, reserved. Empty: a table where
    // entry i is (i, 255 - i, i ^ 0x5A, 0x77).
    std::vector<std::uint8_t> colourTable = {};
};

// Where the builder puts the colour table: 14 + the info header's size
// (at least 40).
[[nodiscard]] std::uint32_t ColourTableOffsetOf(const BitmapSpec& spec);

// The pixel-data offset the builder writes: the table's offset + 1024 + gap.
[[nodiscard]] std::uint32_t PixelDataOffsetOf(const BitmapSpec& spec);

// The file bytes. For sizes that are not positive no pixel rows are written.
[[nodiscard]] Bytes BuildBitmap(const BitmapSpec& spec);

// The top-down pixels that BuildBitmap writes for these settings.
[[nodiscard]] std::vector<std::uint8_t> TopDownPixelsOf(const BitmapSpec& spec);

void PutU16(Bytes& bytes, std::size_t offset, std::uint16_t value);
void PutU32(Bytes& bytes, std::size_t offset, std::uint32_t value);

[[nodiscard]] Bytes ReadFileBytes(const std::string& path);

// Copies between the run's buffers and plain vectors.
[[nodiscard]] ByteBuffer ToBuffer(ByteView bytes);
[[nodiscard]] Bytes ToBytes(ByteView bytes);

}  // namespace bmpconv::testing
