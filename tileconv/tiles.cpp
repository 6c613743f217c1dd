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

}  // namespace bmpconv::tileconv
