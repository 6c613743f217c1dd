// Large zero-filled blocks straight from the operating system. The build
// links the platform layer's version. Where the system allows, the block
// comes already backed by memory (its pages faulted in up front, in large
// pages, by a few threads), which makes the first pass over a fresh buffer
// of tens of megabytes several times cheaper, and makes memory the system
// promised but cannot supply a failed request rather than a killed process.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bmpconv {

// Blocks of this size and more come from AllocateZeroedPages.
inline constexpr std::size_t kPageBlockThreshold = std::size_t{1} << 20;

// A zero-filled block of `size` bytes, or null when it cannot be had.
[[nodiscard]] std::uint8_t* AllocateZeroedPages(std::size_t size);
void FreePages(std::uint8_t* block, std::size_t size);

}  // namespace bmpconv
