#include "tileconv/tile_kernels.h"

#include <cstdint>
#include <cstring>

#include "simd/avx512_shuffles.h"
#include "tileconv/tile_shape.h"

namespace bmpconv::tileconv {

namespace {

// The vector paths hold one tile row in one 128-bit register.
static_assert(kTileSide == 16);

// Tile columns first to last - 1 of square tiles of a side fixed at
// compile time, so that each row of a tile is one fixed-size copy.
template <std::size_t kSide>
void CopyTileColumns(const std::uint8_t* pixels, std::size_t width, std::size_t first, std::size_t last,
                     std::size_t tilesAcross, std::size_t tilesDown, std::uint8_t* out) {
    constexpr std::size_t kBytes = kSide * kSide;
    for (std::size_t ty = 0; ty < tilesDown; ++ty) {
        const std::uint8_t* band = pixels + ty * kSide * width;
        std::uint8_t* bandOut = out + ty * tilesAcross * kBytes;
        for (std::size_t tx = first; tx < last; ++tx) {
            for (std::size_t y = 0; y < kSide; ++y) {
                std::memcpy(bandOut + tx * kBytes + y * kSide, band + y * width + tx * kSide, kSide);
            }
        }
    }
}

void CopyTilesPortable(const std::uint8_t* pixels, std::size_t width, std::size_t first, std::size_t last,
                       std::size_t tilesAcross, std::size_t tilesDown, std::uint8_t* out) {
    CopyTileColumns<kTileSide>(pixels, width, first, last, tilesAcross, tilesDown, out);
}

// Square tiles of any side, one row of a tile at a time.
void CopyTilesOfAnySide(std::size_t side, const std::uint8_t* pixels, std::size_t width, std::size_t tilesAcross,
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

BMPCONV_AVX512_CODE_BEGIN

// An output past the caches' size, in streaming stores (`out` aligned to
// 64). Four tiles side by side a step: a 64-byte load of a pixel row holds
// one row of each, and a transpose of the 128-bit lanes of four such rows
// gives four rows of each tile, a quarter of it, for one 64-byte store.
BMPCONV_TARGET(BMPCONV_AVX512_FEATURES)
void CopyTilesAvx512(const std::uint8_t* pixels, std::size_t width, std::size_t tilesAcross, std::size_t tilesDown,
                     std::uint8_t* out) {
    const std::size_t quads = tilesAcross / 4;
    for (std::size_t ty = 0; ty < tilesDown; ++ty) {
        const std::uint8_t* band = pixels + ty * kTileSide * width;
        std::uint8_t* bandOut = out + ty * tilesAcross * kTileBytes;
        for (std::size_t quad = 0; quad < quads; ++quad) {
            const std::uint8_t* from = band + quad * 4 * kTileSide;
            std::uint8_t* to = bandOut + quad * 4 * kTileBytes;
            for (std::size_t y = 0; y < kTileSide; y += 4) {
                __m512i rows[4];
                for (std::size_t k = 0; k < 4; ++k) {
                    rows[k] = _mm512_loadu_si512(from + (y + k) * width);
                }
                simd::TransposeLanes(rows);
                for (std::size_t t = 0; t < 4; ++t) {
                    simd::Store64Bytes<true>(to + t * kTileBytes + y * kTileSide, rows[t]);
                }
            }
        }
    }
    _mm_sfence();
    CopyTilesPortable(pixels, width, quads * 4, tilesAcross, tilesAcross, tilesDown, out);
}

// 8 x 8 tiles, eight side by side a step: a 64-byte load of a pixel row
// holds one row of each, and a transpose of the qwords of the eight rows
// gives each tile whole in one register.
template <bool kStreaming>
BMPCONV_TARGET(BMPCONV_AVX512_FEATURES)
void CopySmallTilesAvx512(const std::uint8_t* pixels, std::size_t width, std::size_t tilesAcross,
                          std::size_t tilesDown, std::uint8_t* out) {
    constexpr std::size_t kSide = 8, kBytes = kSide * kSide;
    const std::size_t octets = tilesAcross / 8;
    for (std::size_t ty = 0; ty < tilesDown; ++ty) {
        const std::uint8_t* band = pixels + ty * kSide * width;
        std::uint8_t* bandOut = out + ty * tilesAcross * kBytes;
        for (std::size_t octet = 0; octet < octets; ++octet) {
            const std::uint8_t* from = band + octet * 8 * kSide;
            std::uint8_t* to = bandOut + octet * 8 * kBytes;
            __m512i rows[8];
            for (std::size_t y = 0; y < kSide; ++y) {
                rows[y] = _mm512_loadu_si512(from + y * width);
            }
            simd::TransposeQwords(rows);
            for (std::size_t t = 0; t < 8; ++t) {
                simd::Store64Bytes<kStreaming>(to + t * kBytes, rows[t]);
            }
        }
    }
    if constexpr (kStreaming) {
        _mm_sfence();
    }
    CopyTileColumns<kSide>(pixels, width, octets * 8, tilesAcross, tilesAcross, tilesDown, out);
}

BMPCONV_AVX512_CODE_END

// Streaming stores for an output past the caches' size whose tiles start
// on whole lines (each tile is a whole number of lines).
bool StreamTiles(const std::uint8_t* out, std::size_t bytes) {
    return bytes >= simd::kStreamingStoreBytes && reinterpret_cast<std::uintptr_t>(out) % 64 == 0;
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
        case simd::Path::Avx512:
            // In the cache the AVX2 copy is as fast or a little faster.
            if (StreamTiles(out, width * tilesDown * kTileSide)) {
                CopyTilesAvx512(pixels, width, tilesAcross, tilesDown, out);
            } else {
                CopyTilesAvx2(pixels, width, tilesAcross, tilesDown, out);
            }
            return;
#endif
        default:
            CopyTilesPortable(pixels, width, 0, tilesAcross, tilesAcross, tilesDown, out);
            return;
    }
}

void CopyTilesOfSide(simd::Path path, std::size_t side, const std::uint8_t* pixels, std::size_t width,
                     std::size_t tilesAcross, std::size_t tilesDown, std::uint8_t* out) {
#if BMPCONV_X86_64
    if (path == simd::Path::Avx512 && side == 8) {
        if (StreamTiles(out, width * tilesDown * side)) {
            CopySmallTilesAvx512<true>(pixels, width, tilesAcross, tilesDown, out);
        } else {
            CopySmallTilesAvx512<false>(pixels, width, tilesAcross, tilesDown, out);
        }
        return;
    }
#endif
    (void)path;
    if (side == 8) {
        CopyTileColumns<8>(pixels, width, 0, tilesAcross, tilesAcross, tilesDown, out);
    } else {
        CopyTilesOfAnySide(side, pixels, width, tilesAcross, tilesDown, out);
    }
}

}  // namespace bmpconv::tileconv
