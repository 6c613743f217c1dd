// The tile: a square of kTileSide x kTileSide pixels, one byte (the palette
// index) per pixel, stored as its pixel rows top to bottom. The steps and
// the kernels both take the side from here.
#pragma once

#include <cstddef>

namespace bmpconv::tileconv {

inline constexpr std::size_t kTileSide = 16;
inline constexpr std::size_t kTileBytes = kTileSide * kTileSide;

}  // namespace bmpconv::tileconv
