#include "bmpconv/chunky.h"

#include <cstring>

#include "bmpconv/bit_packing.h"

namespace bmpconv::cli {

namespace {

constexpr std::uint64_t kEvenBytes = 0x00FF00FF00FF00FFULL;
constexpr std::uint64_t kEvenHalves = 0x0000FFFF0000FFFFULL;

}  // namespace

bool IsChunkyDepth(int depth) { return depth == 2 || depth == 4 || depth == 8; }

std::optional<ConvertedData> EncodeChunky(ByteView indexes, int depth) {
    const auto pixelsPerByte = static_cast<std::size_t>(8 / depth);
    const std::size_t length = (indexes.size() + pixelsPerByte - 1) / pixelsPerByte;
    std::optional<ByteBuffer> buffer = MakeZeroedBuffer(static_cast<std::int64_t>(length));
    if (!buffer) {
        return std::nullopt;
    }
    std::uint8_t* out = buffer->data();
    const std::uint8_t* in = indexes.data();
    const std::size_t whole = indexes.size() / 8 * 8;
    if (depth == 8) {
        std::memcpy(out, in, indexes.size());
    } else {
        if (depth == 4) {
            // Plain loops over the bytes: compilers make vector code of them.
            for (std::size_t i = 0; i < whole / 2; ++i) {
                out[i] = static_cast<std::uint8_t>(in[2 * i] << 4 | (in[2 * i + 1] & 0x0F));
            }
            out += whole / 2;
        } else {
            for (std::size_t i = 0; i < whole / 4; ++i) {
                out[i] = static_cast<std::uint8_t>(in[4 * i] << 6 | (in[4 * i + 1] & 3) << 4 | (in[4 * i + 2] & 3) << 2 |
                                                   (in[4 * i + 3] & 3));
            }
            out += whole / 4;
        }
        // The last pixels of a picture whose size is not a multiple of 8.
        const unsigned mask = (1U << depth) - 1;
        for (std::size_t at = whole; at < indexes.size(); ++at) {
            const std::size_t slot = at % pixelsPerByte;
            const unsigned shift = static_cast<unsigned>(8 - depth * static_cast<int>(slot + 1));
            out[(at - whole) / pixelsPerByte] |= static_cast<std::uint8_t>((in[at] & mask) << shift);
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
        const unsigned shift = static_cast<unsigned>(8 - depth * static_cast<int>(at % pixelsPerByte + 1));
        (*indexes)[at] = static_cast<std::uint8_t>(chunky[at / pixelsPerByte] >> shift & mask);
    }
    return indexes;
}

}  // namespace bmpconv::cli
