/*
 * Builds a bitmap file in memory from an indexed PNG. Begin lays down the headers and colour table
 * in a buffer of the final size, and Row then hands out places inside that buffer, so rows are
 * decoded straight into it. Row relies on the sizes that Begin stored, so a successful Begin must
 * come first. ConvertPngToBitmap ties the two to the decoder and gives back either the finished
 * buffer or a fault's text.
 */
#include "bmpconv/png_bitmap.h"

#include "core/messages.h"
#include "core/run_steps.h"

namespace bmpconv::cli {

namespace {

// Writes the low `size` bytes of the value, lowest first: 1084 (0x43C) in 4 bytes becomes 3C 04 00
// 00.
void PutLittleEndian(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) {
        bytes[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

}  // namespace

bool BitmapFromPng::Begin(std::uint32_t width, std::uint32_t height, const ColourTable& colours) {
    // Summed in 64 bits, where no two 32-bit sizes can wrap: 3 x 2 pixels give 1078 + 6 = 1084
    // bytes.
    const std::uint64_t size = kBitmapPixelOffset + std::uint64_t{width} * height;
    // The header's width and height are signed 32-bit fields.
    if (width > 0x7FFFFFFFU || height > 0x7FFFFFFFU || size >= kSourceLengthLimit) {
        return false;
    }
    std::optional<ByteBuffer> bitmap = MakeZeroedBuffer(static_cast<std::int64_t>(size));
    if (!bitmap) {
        return false;
    }
    bitmap_ = std::move(*bitmap);
    width_ = width;
    height_ = height;
    const std::span<std::uint8_t> bytes = bitmap_.Writable();
    bytes[0] = 'B';
    bytes[1] = 'M';
    PutLittleEndian(bytes, 2, static_cast<std::uint32_t>(size), 4);
    PutLittleEndian(bytes, 10, kBitmapPixelOffset, 4);
    PutLittleEndian(bytes, 14, 40, 4);
    PutLittleEndian(bytes, 18, width, 4);
    PutLittleEndian(bytes, 22, height, 4);
    PutLittleEndian(bytes, 26, 1, 2);   // planes
    PutLittleEndian(bytes, 28, 8, 2);   // bits per pixel
    PutLittleEndian(bytes, 46, 256, 4); // colours used
    // Entries are stored blue first; their fourth byte, like the header fields not set above,
    // keeps the buffer's zero.
    for (std::size_t i = 0; i < colours.size(); ++i) {
        bytes[54 + 4 * i] = colours[i].blue;
        bytes[55 + 4 * i] = colours[i].green;
        bytes[56 + 4 * i] = colours[i].red;
    }
    return true;
}

// `y` must be below the height. With 3 rows, y = 0 gives stored row 2, at offset 1078 + 2 x width.
std::span<std::uint8_t> BitmapFromPng::Row(std::uint32_t y) {
    // Bottom-up: the top row is the last one stored.
    const std::size_t stored = static_cast<std::size_t>(height_ - 1 - y);
    return bitmap_.Writable().subspan(kBitmapPixelOffset + stored * width_, width_);
}

PngAsBitmap ConvertPngToBitmap(ByteView png) {
    BitmapFromPng bitmap;
    const PngDecodeResult result = DecodeIndexedPng(png, bitmap);
    switch (result.outcome) {
        case PngDecoded::Done:
            return bitmap.Take();
        case PngDecoded::NotIndexed:
            return std::string(kNotIndexedPng);
        case PngDecoded::NoRoom:
            return std::string(messages::kFileError);
        case PngDecoded::Damaged:
            break;
    }
    return std::string(kDamagedPngPrefix) + result.reason;
}

}  // namespace bmpconv::cli
