#include "tileconv/tile_kernels.h"

#include <cstring>

#include "tileconv/tile_shape.h"

namespace bmpconv::tileconv {

namespace {

// The vector paths hold one tile row in one 128-bit register.
static_assert(kTileSide == 16);

// One 16-byte copy per tile row.
void CopyTilesPortable(const std::uint8_t* pixels, std::size_t width, std::size_t first, std::size_t last,
                       std::size_t tilesAcross, std::size_t tilesDown, std::uint8_t* out) {
    for (std::size_t ty = 0; ty < tilesDown; ++ty) {
        const std::uint8_t* band = pixels + ty * kTileSide * width;
        std::uint8_t* bandOut = out + ty * tilesAcross * kTileBytes;
        for (std::size_t tx = first; tx < last; ++tx) {
            for (std::size_t y = 0; y < kTileSide; ++y) {
                std::memcpy(bandOut + tx * kTileBytes + y * kTileSide, band + y * width + tx * kTileSide, kTileSide);
            }
        }
    }
}

#if BMPCONV_X86_64

BMPCONV_TARGET("sse2")
void CopyTilesSse2(const std::uint8_t* pixels, std::size_t width, std::size_t tilesAcross, std::size_t tilesDown,
                   std::uint8_t* out) {
    for (std::size_t ty = 0; ty < tilesDown; ++ty) {
        const std::uint8_t* band = pixels + ty * kTileSide * width;
        for (std::size_t tx = 0; tx < tilesAcross; ++tx) {
            const std::uint8_t* from = band + tx * kTileSide;
            for (std::size_t y = 0; y < kTileSide; ++y, out += kTileSide) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + y * width)));
            }
        }
    }
}

// Two tiles side by side a step: each 32-byte load of a pixel row is half a
// row of the one tile and half of the next.
BMPCONV_TARGET("avx2")
void CopyTilesAvx2(const std::uint8_t* pixels, std::size_t width, std::size_t tilesAcross, std::size_t tilesDown,
                   std::uint8_t* out) {
    const std::size_t pairs = tilesAcross / 2;
    for (std::size_t ty = 0; ty < tilesDown; ++ty) {
        const std::uint8_t* band = pixels + ty * kTileSide * width;
        std::uint8_t* bandOut = out + ty * tilesAcross * kTileBytes;
        for (std::size_t pair = 0; pair < pairs; ++pair) {
            const std::uint8_t* from = band + pair * 2 * kTileSide;
            std::uint8_t* left = bandOut + pair * 2 * kTileBytes;
            std::uint8_t* right = left + kTileBytes;
            for (std::size_t y = 0; y < kTileSide; ++y) {
                const __m256i row = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + y * width));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(left + y * kTileSide), _mm256_castsi256_si128(row));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(right + y * kTileSide), _mm256_extracti128_si256(row, 1));
            }
        }
    }
    CopyTilesPortable(pixels, width, pairs * 2, tilesAcross, tilesAcross, tilesDown, out);
}

#endif

}  // namespace

void CopyTiles(simd::Path path, const std::uint8_t* pixels, std::size_t width, std::size_t tilesAcross,
               std::size_t tilesDown, std::uint8_t* out) {
    switch (path) {
#if BMPCONV_X86_64
        case simd::Path::Sse2:
            CopyTilesSse2(pixels, width, tilesAcross, tilesDown, out);
            return;
        case simd::Path::Avx2:
            CopyTilesAvx2(pixels, width, tilesAcross, tilesDown, out);
            return;
#endif
        default:
            CopyTilesPortable(pixels, width, 0, tilesAcross, tilesAcross, tilesDown, out);
            return;
    }
}

void CopyTilesOfSide(std::size_t side, const std::uint8_t* pixels, std::size_t width, std::size_t tilesAcross,
                     std::size_t tilesDown, std::uint8_t* out) {
    for (std::size_t ty = 0; ty < tilesDown; ++ty) {
        const std::uint8_t* band = pixels + ty * side * width;
        for (std::size_t tx = 0; tx < tilesAcross; ++tx) {
            for (std::size_t y = 0; y < side; ++y, out += side) {
                std::memcpy(out, band + y * width + tx * side, side);
            }
        }
    }
}

}  // namespace bmpconv::tileconv
