#include "tileconv/tiles.h"

#include <cstring>

#include "core/buffer.h"
#include "core/source_bitmap.h"

namespace bmpconv::tileconv {

Fault CheckTileGrid(std::int32_t width, std::int32_t height) {
    if (width % kTileSize != 0 || height % kTileSize != 0) {
        return kTileGridFault;
    }
    return std::nullopt;
}

std::optional<ConvertedData> SequenceTiles(ByteView workBuffer, std::int32_t width,
                                           std::int32_t height, int /*setting*/) {
    std::optional<Bytes> buffer = MakeZeroedBuffer(PixelCount(width, height));
    if (!buffer) {
        return std::nullopt;
    }
    ConvertedData data{std::move(*buffer), 0};
    const std::int32_t tilesDown = height / kTileSize;
    const std::int32_t tilesAcross = width / kTileSize;
    if (tilesDown <= 0 || tilesAcross <= 0) {
        return data;
    }
    const auto w = static_cast<std::size_t>(width);
    std::uint8_t* out = data.buffer.data();
    for (std::int32_t ty = 0; ty < tilesDown; ++ty) {
        for (std::int32_t tx = 0; tx < tilesAcross; ++tx) {
            const std::uint8_t* tileTopLeft = workBuffer.data() +
                                              static_cast<std::size_t>(ty) * kTileSize * w +
                                              static_cast<std::size_t>(tx) * kTileSize;
            for (std::size_t y = 0; y < kTileSize; ++y) {
                std::memcpy(out, tileTopLeft + y * w, kTileSize);
                out += kTileSize;
            }
        }
    }
    data.length = static_cast<std::size_t>(out - data.buffer.data());
    return data;
}

}  // namespace bmpconv::tileconv
