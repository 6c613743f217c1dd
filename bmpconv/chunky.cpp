/*
 * Packs one-byte pixel indexes into 2-, 4- or 8-bit chunky bytes, and unpacks such bytes into one
 * index a byte; both directions put a byte's earliest pixel in its highest bits and return nothing
 * when no buffer can be made.
 */
#include "bmpconv/chunky.h"

#include <cstring>

namespace bmpconv::cli {

std::optional<ConvertedData> EncodeChunky(ByteView indexes, int depth) {
    const auto pixelsPerByte = static_cast<std::size_t>(8 / depth);
    const std::size_t length = indexes.size() / pixelsPerByte;
    std::optional<ByteBuffer> buffer = MakeZeroedBuffer(static_cast<std::int64_t>(length));
    if (!buffer) {
        return std::nullopt;
    }
    std::uint8_t* out = buffer->data();
    const std::uint8_t* in = indexes.data();
    // Plain loops over the bytes: compilers make vector code of them.
    if (depth == 8) {
        std::memcpy(out, in, indexes.size());
    } else if (depth == 4) {
        for (std::size_t i = 0; i < length; ++i) {
            // The first pixel needs no mask, because the cast drops what the shift moves above bit
            // 7: indexes 0x13 and 0x25 give 0x135, stored as 0x35.
            out[i] = static_cast<std::uint8_t>(in[2 * i] << 4 | (in[2 * i + 1] & 0x0F));
        }
    } else {
        for (std::size_t i = 0; i < length; ++i) {
            out[i] = static_cast<std::uint8_t>(in[4 * i] << 6 | (in[4 * i + 1] & 3) << 4 | (in[4 * i + 2] & 3) << 2 |
                                               (in[4 * i + 3] & 3));
        }
    }
    return ConvertedData{std::move(*buffer), length};
}

std::optional<ByteBuffer> DecodeChunky(ByteView chunky, std::size_t pixelCount, int depth) {
    std::optional<ByteBuffer> indexes = MakeZeroedBuffer(static_cast<std::int64_t>(pixelCount));
    if (!indexes) {
        return std::nullopt;
    }
    const auto pixelsPerByte = static_cast<std::size_t>(8 / depth);
    const unsigned mask = (1U << depth) - 1;
    for (std::size_t at = 0; at < pixelCount; ++at) {
        // Earlier pixels of a byte need larger shifts: at depth 2, pixel 5 is the second of byte
        // 1, so its shift is 8 - 2 * 2 = 4.
        const unsigned shift = static_cast<unsigned>(8 - depth * static_cast<int>(at % pixelsPerByte + 1));
        (*indexes)[at] = static_cast<std::uint8_t>(chunky[at / pixelsPerByte] >> shift & mask);
    }
    return indexes;
}

}  // namespace bmpconv::cli
