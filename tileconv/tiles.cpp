/*
 * Checks that a picture divides evenly into square tiles, then copies its pixels tile by tile into
 * a new buffer. The 16x16 entry points forward to versions that take the side, and the kernels do
 * the copying. The copy does not repeat the check: columns and rows beyond the last whole tile
 * would be dropped.
 */
#include "tileconv/tiles.h"

#include "core/buffer.h"
#include "core/source_bitmap.h"
#include "tileconv/tile_kernels.h"
#include "tileconv/tile_shape.h"

namespace bmpconv::tileconv {

namespace {

// The side as a signed value: the grid is worked out on the header's signed sizes.
constexpr auto kSide = static_cast<std::int32_t>(kTileSide);

}  // namespace

Fault CheckTileGridOfSide(std::int32_t side, std::int32_t width, std::int32_t height) {
    const std::string_view fault = side == kSide ? kTileGridFault : kSmallTileGridFault;
    // The side is tested first, so a side of 0 fails before it can divide. A 40x32 picture fails
    // for side 16 (40 % 16 = 8) but passes for side 8.
    if ((side != kSide && side != kSmallTileSide) || width % side != 0 || height % side != 0) {
        return fault;
    }
    return std::nullopt;
}

std::optional<ConvertedData> SequenceTilesOfSide(std::int32_t side, ByteView workBuffer, std::int32_t width,
                                                 std::int32_t height) {
    std::optional<ByteBuffer> buffer = MakeZeroedBuffer(PixelCount(width, height));
    if (!buffer) {
        return std::nullopt;
    }
    ConvertedData data{std::move(*buffer), 0};
    const std::int32_t tilesDown = side > 0 ? height / side : 0;
    const std::int32_t tilesAcross = side > 0 ? width / side : 0;
    // Must precede the casts below, which would turn a negative count into a huge size; the buffer
    // goes back with length 0.
    if (tilesDown <= 0 || tilesAcross <= 0) {
        return data;
    }
    const auto across = static_cast<std::size_t>(tilesAcross), down = static_cast<std::size_t>(tilesDown);
    const auto tileSide = static_cast<std::size_t>(side);
    if (side == kSide) {
        CopyTiles(simd::BestPath(), workBuffer.data(), static_cast<std::size_t>(width), across, down,
                  data.buffer.data());
    } else {
        CopyTilesOfSide(simd::BestPath(), tileSide, workBuffer.data(), static_cast<std::size_t>(width), across, down,
                        data.buffer.data());
    }
    // Counts whole tiles only: 32x16 at side 16 gives 2 * 1 * 256 = 512 bytes.
    data.length = across * down * tileSide * tileSide;
    return data;
}

Fault CheckTileGrid(std::int32_t width, std::int32_t height) { return CheckTileGridOfSide(kSide, width, height); }

std::optional<ConvertedData> SequenceTiles(ByteView workBuffer, std::int32_t width, std::int32_t height,
                                           int /*setting*/) {
    return SequenceTilesOfSide(kSide, workBuffer, width, height);
}

}  // namespace bmpconv::tileconv
