#include "tileconv/tiles.h"

#include "core/buffer.h"
#include "core/source_bitmap.h"
#include "tileconv/tile_kernels.h"

namespace bmpconv::tileconv {

Fault CheckTileGrid(std::int32_t width, std::int32_t height) {
    if (width % kTileSize != 0 || height % kTileSize != 0) {
        return kTileGridFault;
    }
    return std::nullopt;
}

std::optional<ConvertedData> SequenceTiles(ByteView workBuffer, std::int32_t width,
                                           std::int32_t height, int /*setting*/) {
    std::optional<ByteBuffer> buffer = MakeZeroedBuffer(PixelCount(width, height));
    if (!buffer) {
        return std::nullopt;
    }
    ConvertedData data{std::move(*buffer), 0};
    const std::int32_t tilesDown = height / kTileSize;
    const std::int32_t tilesAcross = width / kTileSize;
    if (tilesDown <= 0 || tilesAcross <= 0) {
        return data;
    }
    CopyTiles(simd::BestPath(), workBuffer.data(), static_cast<std::size_t>(width),
              static_cast<std::size_t>(tilesAcross), static_cast<std::size_t>(tilesDown), data.buffer.data());
    data.length = static_cast<std::size_t>(tilesAcross) * static_cast<std::size_t>(tilesDown) * kTileSize * kTileSize;
    return data;
}

Fault CheckTileGridOfSide(std::int32_t side, std::int32_t width, std::int32_t height) {
    if (side == kTileSize) {
        return CheckTileGrid(width, height);
    }
    if (side != kSmallTileSize || width % side != 0 || height % side != 0) {
        return kSmallTileGridFault;
    }
    return std::nullopt;
}

std::optional<ConvertedData> SequenceTilesOfSide(std::int32_t side, ByteView workBuffer, std::int32_t width,
                                                 std::int32_t height) {
    if (side == kTileSize) {
        return SequenceTiles(workBuffer, width, height, 0);
    }
    std::optional<ByteBuffer> buffer = MakeZeroedBuffer(PixelCount(width, height));
    if (!buffer) {
        return std::nullopt;
    }
    ConvertedData data{std::move(*buffer), 0};
    const std::int32_t tilesDown = side > 0 ? height / side : 0;
    const std::int32_t tilesAcross = side > 0 ? width / side : 0;
    if (tilesDown <= 0 || tilesAcross <= 0) {
        return data;
    }
    const auto tileSide = static_cast<std::size_t>(side);
    CopyTilesOfSide(tileSide, workBuffer.data(), static_cast<std::size_t>(width),
                    static_cast<std::size_t>(tilesAcross), static_cast<std::size_t>(tilesDown), data.buffer.data());
    data.length = static_cast<std::size_t>(tilesAcross) * static_cast<std::size_t>(tilesDown) * tileSide * tileSide;
    return data;
}

}  // namespace bmpconv::tileconv
