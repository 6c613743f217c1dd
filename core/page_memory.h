// Large zero-filled blocks straight from the operating system. The build
// links the platform layer's version; where the system offers large pages,
// the block asks for them, which makes first touching a fresh buffer of
// tens of megabytes several times cheaper.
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
