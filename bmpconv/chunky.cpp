#include "bmpconv/chunky.h"

#include <cstring>

#include "bmpconv/bit_packing.h"

namespace bmpconv::cli {

namespace {

constexpr std::uint64_t kEvenBytes = 0x00FF00FF00FF00FFULL;
constexpr std::uint64_t kEvenHalves = 0x0000FFFF0000FFFFULL;

// Eight pixels of 4 bits into four bytes: neighbouring bytes are paired in
// each 16-bit lane, then the lanes are moved together.
void PackNibbles(std::uint64_t pixels, std::uint8_t* out) {
    const std::uint64_t v = pixels & 0x0F0F0F0F0F0F0F0FULL;
    std::uint64_t x = ((v & kEvenBytes) << 4) | ((v >> 8) & kEvenBytes);
    x = (x | x >> 8) & kEvenHalves;
    x = (x | x >> 16) & 0xFFFFFFFFULL;
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<std::uint8_t>(x >> (8 * i));
    }
}

// Eight pixels of 2 bits into two bytes: pairs in 16-bit lanes, then pairs
// of pairs in 32-bit lanes.
void PackCrumbs(std::uint64_t pixels, std::uint8_t* out) {
    const std::uint64_t v = pixels & 0x0303030303030303ULL;
    const std::uint64_t pairs = ((v & kEvenBytes) << 2) | ((v >> 8) & kEvenBytes);
    const std::uint64_t quads = ((pairs & kEvenHalves) << 4) | ((pairs >> 16) & kEvenHalves);
    out[0] = static_cast<std::uint8_t>(quads);
    out[1] = static_cast<std::uint8_t>(quads >> 32);
}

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
        const std::size_t step = 8 / pixelsPerByte;
        for (std::size_t at = 0; at < whole; at += 8, out += step) {
            if (depth == 4) {
                PackNibbles(bits::LoadEight(in + at), out);
            } else {
                PackCrumbs(bits::LoadEight(in + at), out);
            }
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
