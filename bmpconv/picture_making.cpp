/*
 * Holds the steps for making a Picture: the size check, the zeroed buffers for its two forms, a
 * grey palette and the unpacking of packed rows. CheckPictureSize belongs before MakeIndexes or
 * MakeColourForm, which do no size check of their own.
 */
#include "bmpconv/picture_making.h"

#include <cstring>

#include "core/messages.h"

namespace bmpconv::cli {

std::string NoMemoryText() {
    std::string text(messages::kNoWorkBuffer);
    text.pop_back();  // "\r"
    return text;
}

std::optional<std::string> CheckPictureSize(std::uint64_t width, std::uint64_t height) {
    if (width == 0 || height == 0) {
        return NoMemoryText() + " (the picture has no pixels)";
    }
    // Each side is tested alone first, so the product is formed only from sides within the limit
    // and cannot overflow 64 bits.
    if (width > kMaxPicturePixels || height > kMaxPicturePixels || width * height > kMaxPicturePixels) {
        return NoMemoryText() + " (" + std::to_string(width) + " x " + std::to_string(height) +
               " pixels: more than 2^31)";
    }
    return std::nullopt;
}

namespace {

// `form` is a member of `picture` itself. The sizes are set only once the buffer exists, so a
// failure leaves the picture as it was. The product is formed in 64 bits, since width x height may
// exceed 32.
bool MakeForm(Picture& picture, ByteBuffer& form, std::uint32_t width, std::uint32_t height, int bytesPerPixel) {
    std::optional<ByteBuffer> buffer =
        MakeZeroedBuffer(static_cast<std::int64_t>(std::uint64_t{width} * height * static_cast<unsigned>(bytesPerPixel)));
    if (!buffer) {
        return false;
    }
    form = std::move(*buffer);
    picture.width = width;
    picture.height = height;
    return true;
}

}  // namespace

bool MakeIndexes(Picture& picture, std::uint32_t width, std::uint32_t height) {
    return MakeForm(picture, picture.indexes, width, height, 1);
}

bool MakeColourForm(Picture& picture, std::uint32_t width, std::uint32_t height) {
    return MakeForm(picture, picture.rgba, width, height, 4);
}

// Spreads the levels evenly from black to white: 2 bits give 0, 85, 170 and 255. `bits` must be 1
// to 8, as 0 would divide by zero.
Palette GreyRamp(int bits) {
    const unsigned levels = 1U << bits;
    Palette ramp(levels);
    for (unsigned v = 0; v < levels; ++v) {
        const auto grey = static_cast<std::uint8_t>(v * 255U / (levels - 1U));
        ramp[v] = {grey, grey, grey};
    }
    return ramp;
}

// Takes 1, 2, 4 or 8 bits a pixel, with the leftmost pixel in a byte's top bits. `packed` must
// hold enough bytes for the whole row, because its length is not checked.
void UnpackRow(ByteView packed, int bits, std::span<std::uint8_t> row) {
    if (bits == 8) {
        std::memcpy(row.data(), packed.data(), row.size());
        return;
    }
    const std::size_t perByte = static_cast<std::size_t>(8 / bits);
    const unsigned mask = (1U << bits) - 1U;
    const std::size_t whole = row.size() / perByte;
    std::uint8_t* out = row.data();
    // Whole bytes first: at 4 bits, 0xA3 gives the indexes 0xA and 0x3.
    for (std::size_t i = 0; i < whole; ++i) {
        const unsigned byte = packed[i];
        for (std::size_t k = 0; k < perByte; ++k) {
            *out++ = static_cast<std::uint8_t>((byte >> (8 - bits * static_cast<int>(k + 1))) & mask);
        }
    }
    // The pixels of a last, partly used byte. In a row of 5 at 4 bits, pixel 4 is the top nibble
    // of packed[2], and the low nibble is ignored.
    for (std::size_t x = whole * perByte; x < row.size(); ++x) {
        const int shift = 8 - bits * (static_cast<int>(x % perByte) + 1);
        *out++ = static_cast<std::uint8_t>((packed[x / perByte] >> shift) & mask);
    }
}

}  // namespace bmpconv::cli
