// Eight 8-bit pixels at a time as one 64-bit word, pixel 0 in the low byte.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace bmpconv::cli::bits {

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

// The eight bytes of a word in the opposite order: eight pixels mirrored.
[[nodiscard]] inline std::uint64_t ReverseBytes(std::uint64_t word) {
    word = (word >> 8 & 0x00FF00FF00FF00FFULL) | (word & 0x00FF00FF00FF00FFULL) << 8;
    word = (word >> 16 & 0x0000FFFF0000FFFFULL) | (word & 0x0000FFFF0000FFFFULL) << 16;
    return word >> 32 | word << 32;
}

}  // namespace bmpconv::cli::bits
