/*
 * Turns a BitmapSpec into the bytes of a BMP file and moves bytes between plain vectors, the run's
 * buffers and disk. BuildBitmap zeroes the header and colour-table area, patches fields into it at
 * fixed offsets, appends the pixel rows and then writes the total size. It takes its positions and
 * pixels from the helpers that tests also call, so expected values and file bytes agree. Header
 * values go in as the spec gives them, even ones that make the bitmap unacceptable.
 */
#include "tests/support/bitmap_builder.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace bmpconv::testing {

// Low byte first, as BMP fields are stored: 0x4D42 becomes 42 4D, "BM". The checked at() throws
// when the field runs past the end.
void PutU16(Bytes& bytes, std::size_t offset, std::uint16_t value) {
    bytes.at(offset) = static_cast<std::uint8_t>(value);
    bytes.at(offset + 1) = static_cast<std::uint8_t>(value >> 8);
}

void PutU32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
    PutU16(bytes, offset, static_cast<std::uint16_t>(value));
    PutU16(bytes, offset + 2, static_cast<std::uint16_t>(value >> 16));
}

// The floor of 40 keeps the table clear of the fixed fields, which reach offset 33, even when the
// spec claims a smaller header.
std::uint32_t ColourTableOffsetOf(const BitmapSpec& spec) { return 14 + std::max<std::uint32_t>(spec.infoHeaderSize, 40); }

std::uint32_t PixelDataOffsetOf(const BitmapSpec& spec) { return ColourTableOffsetOf(spec) + 1024 + spec.gapBeforePixels; }

std::vector<std::uint8_t> TopDownPixelsOf(const BitmapSpec& spec) {
    // Given pixels come back unchecked, so a non-empty list must hold at least width x height
    // entries for BuildBitmap to copy.
    if (!spec.topDownPixels.empty() || spec.width <= 0 || spec.height <= 0) {
        return spec.topDownPixels;
    }
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(spec.width) * static_cast<std::size_t>(spec.height));
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<std::uint8_t>(i);
    }
    return pixels;
}

Bytes BuildBitmap(const BitmapSpec& spec) {
    const std::uint32_t offset = PixelDataOffsetOf(spec);
    Bytes bytes(offset, 0);
    PutU16(bytes, 0, 0x4D42);
    PutU32(bytes, 10, offset);
    PutU32(bytes, 14, spec.infoHeaderSize);
    PutU32(bytes, 18, static_cast<std::uint32_t>(spec.width));
    PutU32(bytes, 22, static_cast<std::uint32_t>(spec.height));
    PutU16(bytes, 26, 1);
    PutU16(bytes, 28, spec.bitCount);
    PutU32(bytes, 30, spec.compression);
    // From 108 bytes on, offsets 54 to 73 lie inside the header; with a 40-byte header they would
    // overwrite the colour table.
    if (spec.infoHeaderSize >= 108) {
        // The red, green, blue and alpha masks of a 32-bit layout, and the
        // colour space "sRGB", as the longer headers carry them.
        PutU32(bytes, 54, 0x00FF0000);
        PutU32(bytes, 58, 0x0000FF00);
        PutU32(bytes, 62, 0x000000FF);
        PutU32(bytes, 66, 0xFF000000);
        PutU32(bytes, 70, 0x73524742);
    }
    const std::size_t table = ColourTableOffsetOf(spec);
    for (std::size_t i = 0; i < 1024; ++i) {
        if (!spec.colourTable.empty()) {
            bytes[table + i] = i < spec.colourTable.size() ? spec.colourTable[i] : 0;
            continue;
        }
        const auto entry = static_cast<std::uint8_t>(i / 4);
        const std::uint8_t component[4] = {entry, static_cast<std::uint8_t>(255 - entry),
                                           static_cast<std::uint8_t>(entry ^ 0x5A), 0x77};
        bytes[table + i] = component[i % 4];
    }
    const std::vector<std::uint8_t> pixels = TopDownPixelsOf(spec);
    if (spec.width > 0 && spec.height > 0) {
        const auto w = static_cast<std::size_t>(spec.width);
        // Testing before the decrement lets the unsigned counter end after row 0: height 2 writes
        // row 1, then row 0.
        for (std::size_t row = static_cast<std::size_t>(spec.height); row-- > 0;) {
            bytes.insert(bytes.end(), pixels.begin() + static_cast<std::ptrdiff_t>(row * w),
                         pixels.begin() + static_cast<std::ptrdiff_t>((row + 1) * w));
        }
    }
    // Comes last because the rows appended above change the size.
    PutU32(bytes, 2, static_cast<std::uint32_t>(bytes.size()));
    return bytes;
}

ByteBuffer ToBuffer(ByteView bytes) {
    std::optional<ByteBuffer> buffer = MakeZeroedBuffer(static_cast<std::int64_t>(bytes.size()));
    if (!buffer) {
        return {};
    }
    std::copy(bytes.begin(), bytes.end(), buffer->data());
    return std::move(*buffer);
}

Bytes ToBytes(ByteView bytes) { return Bytes(bytes.begin(), bytes.end()); }

Bytes ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace bmpconv::testing
