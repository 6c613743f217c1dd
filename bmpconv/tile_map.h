// Tile maps: each distinct tile stored once, and a map of which stored
// tile goes where.
//
// The tiles file holds each distinct tile once (side x side indexes, rows
// top to bottom), in order of first appearance. The map holds one
// big-endian 16-bit entry per tile position, tile rows top to bottom and
// tiles left to right: bits 0 to 13 the stored tile's number, bit 14 set
// when the position shows it mirrored left to right, bit 15 top to bottom.
// With flips, each tile is looked for among the stored tiles as it is,
// then mirrored left to right, then top to bottom, then both; the first
// form found takes the lowest-numbered stored tile it equals. Without
// flips only the tile as it is is looked for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "core/converter.h"

namespace bmpconv::cli {

// Stored tiles a map entry can number.
inline constexpr std::size_t kMaxMapTiles = 16384;

struct TileMap {
    ConvertedData tiles;
    ConvertedData map;
};

// The tiles and map of a width x height picture that divides into tiles of
// `side` (8 or 16); the fault text when more than kMaxMapTiles are
// distinct or a buffer cannot be had.
[[nodiscard]] std::variant<TileMap, std::string> EncodeTileMap(ByteView indexes, std::uint32_t width,
                                                               std::uint32_t height, int side, bool flips);

// The indexes that a tiles file and its map rebuild; nothing when the
// buffer cannot be had.
[[nodiscard]] std::optional<ByteBuffer> DecodeTileMap(ByteView tiles, ByteView map, std::uint32_t width,
                                                      std::uint32_t height, int side);

}  // namespace bmpconv::cli
