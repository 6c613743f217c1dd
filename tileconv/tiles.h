// tileconv's own steps: the 16x16 rule and the tiling.
//
// Tile data file: 16x16 tiles of 256 bytes each (one palette index per
// pixel), tile rows top to bottom and tiles left to right; within a tile its
// 16 pixel rows top to bottom, 16 bytes each.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/converter.h"

namespace bmpconv::tileconv {

inline constexpr std::string_view kTileGridFault =
    "Error! Image cannot be divided evenly into 16x16 blocks\r";
// bmpconv's other tile side, and its rule's text.
inline constexpr std::int32_t kSmallTileSide = 8;
inline constexpr std::string_view kSmallTileGridFault =
    "Error! Image cannot be divided evenly into 8x8 blocks\r";

// Width and height must be multiples of the side (zero and negative ones
// pass); the width is tested first. The side is 16 (tileconv's rule and
// text) or 8; any other side fails.
[[nodiscard]] Fault CheckTileGridOfSide(std::int32_t side, std::int32_t width, std::int32_t height);

// Makes the width x height destination buffer and copies the work buffer
// into it tile by tile, side x side pixels a tile. With negative tile counts
// no byte is produced. Nothing when the buffer cannot be made.
[[nodiscard]] std::optional<ConvertedData> SequenceTilesOfSide(std::int32_t side, ByteView workBuffer,
                                                               std::int32_t width, std::int32_t height);

// tileconv's steps: the two above with 16x16 tiles. `setting` is unused.
[[nodiscard]] Fault CheckTileGrid(std::int32_t width, std::int32_t height);
[[nodiscard]] std::optional<ConvertedData> SequenceTiles(ByteView workBuffer, std::int32_t width,
                                                         std::int32_t height, int setting);

}  // namespace bmpconv::tileconv
