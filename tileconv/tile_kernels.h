// The tiling's inner loop, one version per instruction set, all giving the
// same bytes: the 16 pixel rows of each tile, 16 bytes each, tile after tile.
#pragma once

#include <cstddef>
#include <cstdint>

#include "simd/simd.h"

namespace bmpconv::tileconv {

// Copies `tilesDown` x `tilesAcross` tiles of a picture `width` pixels wide
// (width = 16 x tilesAcross) into `out`, in tile order.
void CopyTiles(simd::Path path, const std::uint8_t* pixels, std::size_t width, std::size_t tilesAcross,
               std::size_t tilesDown, std::uint8_t* out);

// The same copy for square tiles of any side (width = side x tilesAcross);
// the AVX-512 path has its own version for side 8; every other path and
// side copies one row of a tile at a time.
void CopyTilesOfSide(simd::Path path, std::size_t side, const std::uint8_t* pixels, std::size_t width,
                     std::size_t tilesAcross, std::size_t tilesDown, std::uint8_t* out);

}  // namespace bmpconv::tileconv
