// Eight 8-bit pixels at a time as one 64-bit word, pixel 0 in the low byte,
// and the packings built on it. Each is a handful of word operations, so
// the encoders that use them run at the speed of memory.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace bmpconv::cli::bits {

inline constexpr std::uint64_t kLowBitOfEachByte = 0x0101010101010101ULL;
inline constexpr std::uint64_t kHighBitOfEachByte = 0x8080808080808080ULL;

// The eight bytes at `from` with byte 0 in the low eight bits.
[[nodiscard]] inline std::uint64_t LoadEight(const std::uint8_t* from) {
    std::uint64_t word = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&word, from, sizeof word);
    } else {
        for (int i = 7; i >= 0; --i) {
            word = word << 8 | from[i];
        }
    }
    return word;
}

// The low bit of each byte (the other bits zero) gathered into one byte,
// byte 0's bit as bit 7: the multiplication moves bit 8i to bit 63 - i and
// no two partial products meet in the top byte.
[[nodiscard]] inline std::uint8_t GatherLowBits(std::uint64_t lowBits) {
    return static_cast<std::uint8_t>((lowBits * 0x8040201008040201ULL) >> 56);
}

// Bit `plane` of eight pixels as one byte, the first pixel in bit 7.
[[nodiscard]] inline std::uint8_t PlaneByte(std::uint64_t pixels, unsigned plane) {
    return GatherLowBits((pixels >> plane) & kLowBitOfEachByte);
}

// A 1 for each pixel that is not 0, as one byte, the first pixel in bit 7.
[[nodiscard]] inline std::uint8_t NonZeroByte(std::uint64_t pixels) {
    const std::uint64_t low7 = pixels & ~kHighBitOfEachByte;
    const std::uint64_t nonZero = ((low7 + ~kHighBitOfEachByte) | pixels) & kHighBitOfEachByte;
    return GatherLowBits(nonZero >> 7);
}

// The eight bytes of a word in the opposite order: eight pixels mirrored.
[[nodiscard]] inline std::uint64_t ReverseBytes(std::uint64_t word) {
    word = (word >> 8 & 0x00FF00FF00FF00FFULL) | (word & 0x00FF00FF00FF00FFULL) << 8;
    word = (word >> 16 & 0x0000FFFF0000FFFFULL) | (word & 0x0000FFFF0000FFFFULL) << 16;
    return word >> 32 | word << 32;
}

}  // namespace bmpconv::cli::bits
