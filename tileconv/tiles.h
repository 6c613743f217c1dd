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
inline constexpr std::int32_t kTileSize = 16;

// Width and height must be multiples of 16 (zero and negative ones pass);
// the width is tested first.
[[nodiscard]] Fault CheckTileGrid(std::int32_t width, std::int32_t height);

// Makes the width x height destination buffer and copies the work buffer
// into it tile by tile. With negative tile counts no byte is produced.
// Nothing when the buffer cannot be made. `setting` is unused.
[[nodiscard]] std::optional<ConvertedData> SequenceTiles(ByteView workBuffer, std::int32_t width,
                                                         std::int32_t height, int setting);

// The same rule and tiling with the tile side as a parameter: 16 (exactly
// the steps above) or 8 (8 x 8 tiles of 64 bytes, in the same order, and the
// rule's text with 8x8 in place of 16x16). Any other side fails the rule.
inline constexpr std::int32_t kSmallTileSize = 8;
inline constexpr std::string_view kSmallTileGridFault =
    "Error! Image cannot be divided evenly into 8x8 blocks\r";

[[nodiscard]] Fault CheckTileGridOfSide(std::int32_t side, std::int32_t width, std::int32_t height);
[[nodiscard]] std::optional<ConvertedData> SequenceTilesOfSide(std::int32_t side, ByteView workBuffer,
                                                               std::int32_t width, std::int32_t height);

}  // namespace bmpconv::tileconv
