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

Fault CheckTileGrid(std::int32_t width, std::int32_t height) {
    if (width % kSide != 0 || height % kSide != 0) {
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
    const std::int32_t tilesDown = height / kSide;
    const std::int32_t tilesAcross = width / kSide;
    if (tilesDown <= 0 || tilesAcross <= 0) {
        return data;
    }
    CopyTiles(simd::BestPath(), workBuffer.data(), static_cast<std::size_t>(width),
              static_cast<std::size_t>(tilesAcross), static_cast<std::size_t>(tilesDown), data.buffer.data());
    data.length = static_cast<std::size_t>(tilesAcross) * static_cast<std::size_t>(tilesDown) * kTileBytes;
    return data;
}

}  // namespace bmpconv::tileconv
