#include "bmpconv/sprites.h"

#include <algorithm>

#include <cstring>
#include <vector>

#include "planeconv/plane_kernels.h"
#include "simd/avx512_shuffles.h"

namespace bmpconv::cli {

namespace {

// Rows are encoded a band at a time, into planes of the band's whole width
// by the planar kernel, and each strip's rows are copied out of them while
// the band's planes are still in the cache.
constexpr std::size_t kBandRows = 8;

// Where each part of the sprite file lies.
struct SpriteGeometry {
    std::size_t strips = 0;
    std::size_t perStrip = 1;     // sprites a strip
    std::size_t rowBytes = 0;     // W / 4: both planes of one row
    std::size_t wordsBytes = 0;   // W / 4 with control words, else 0
    std::size_t spriteBytes = 0;  // one sprite with its words

    SpriteGeometry(const SpriteLayout& layout, std::uint32_t width, std::uint32_t height)
        : strips(width / static_cast<std::uint32_t>(layout.width)),
          perStrip(layout.attached ? 2 : 1),
          rowBytes(static_cast<std::size_t>(layout.width) / 4),
          wordsBytes(layout.controlWords || layout.at ? rowBytes : 0),
          spriteBytes(rowBytes * height + 2 * wordsBytes) {}

    [[nodiscard]] std::size_t SpriteStart(std::size_t strip, std::size_t sprite) const {
        return (strip * perStrip + sprite) * spriteBytes;
    }
    [[nodiscard]] std::size_t RowStart(std::size_t strip, std::size_t sprite, std::size_t y) const {
        return SpriteStart(strip, sprite) + wordsBytes + y * rowBytes;
    }
    [[nodiscard]] std::size_t Length() const { return strips * perStrip * spriteBytes; }
};

// A strip's rows out of a band's planes: for each row, kGroups bytes of
// the low plane, then kGroups of the high plane `planeStride` further on.
// The fixed size lets each copy be a single load and store.
template <std::size_t kGroups>
void CopyStripRows(const std::uint8_t* low, std::size_t planeStride, std::size_t rowStride, std::size_t rows,
                   std::uint8_t* out) {
    for (std::size_t y = 0; y < rows; ++y, out += 2 * kGroups) {
        std::memcpy(out, low + y * rowStride, kGroups);
        std::memcpy(out + kGroups, low + planeStride + y * rowStride, kGroups);
    }
}

#if BMPCONV_X86_64

BMPCONV_AVX512_CODE_BEGIN

// The AVX-512 path takes a band of eight rows 256 pixels at a time: for each
// row, the planes of those pixels, then each strip's row of one sprite (its
// two planes' bytes side by side: a unit of W / 4 bytes) in strip order;
// a transpose of the eight rows' registers then gives each strip its eight
// rows, one after the other as the sprite holds them.
constexpr std::size_t kBlockPixels = 256;

// Planes 0 and 1 (first) and 2 and 3 (second) of 256 pixels, 32 bytes a
// plane: [plane 0 | plane 1] and [plane 2 | plane 3].
BMPCONV_TARGET(BMPCONV_AVX512_FEATURES)
inline void PlanesOfBlock(const std::uint8_t* pixels, __m512i& planes01, __m512i& planes23) {
    __m512i r[4];
    for (std::size_t k = 0; k < 4; ++k) {
        r[k] = simd::PlanesOfEightGroups(_mm512_loadu_si512(pixels + 64 * k));
    }
    // 128-bit lane l: plane 2l (even) or 2l + 1 (odd) of groups 0-15 (01) or 16-31 (23).
    const __m512i even01 = _mm512_unpacklo_epi64(r[0], r[1]), odd01 = _mm512_unpackhi_epi64(r[0], r[1]);
    const __m512i even23 = _mm512_unpacklo_epi64(r[2], r[3]), odd23 = _mm512_unpackhi_epi64(r[2], r[3]);
    const __m512i lanes01 = _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11);
    const __m512i planes02 = _mm512_permutex2var_epi64(even01, lanes01, even23);  // [plane 0 | plane 2]
    const __m512i planes13 = _mm512_permutex2var_epi64(odd01, lanes01, odd23);    // [plane 1 | plane 3]
    planes01 = _mm512_shuffle_i64x2(planes02, planes13, 0x44);
    planes23 = _mm512_shuffle_i64x2(planes02, planes13, 0xEE);
}

// [low plane | high plane] of 256 pixels as the units of their strips, in
// strip order: W / 8 bytes of the low plane, then as many of the high one.
template <int kWidth>
BMPCONV_TARGET(BMPCONV_AVX512_FEATURES)
inline __m512i StripUnits(__m512i planes) {
    if constexpr (kWidth == 16) {
        const __m512i words = _mm512_set_epi16(31, 15, 30, 14, 29, 13, 28, 12, 27, 11, 26, 10, 25, 9, 24, 8, 23, 7,
                                               22, 6, 21, 5, 20, 4, 19, 3, 18, 2, 17, 1, 16, 0);
        return _mm512_permutexvar_epi16(words, planes);
    } else if constexpr (kWidth == 32) {
        return _mm512_permutexvar_epi32(_mm512_setr_epi32(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15),
                                        planes);
    } else {
        return _mm512_permutexvar_epi64(_mm512_setr_epi64(0, 4, 1, 5, 2, 6, 3, 7), planes);
    }
}

// Eight rows of units (register r: row r) to the strips: `strip(s)` is
// where strip s's eight rows go (8 x W / 4 bytes).
template <int kWidth, typename StripStart>
BMPCONV_TARGET(BMPCONV_AVX512_FEATURES)
inline void StoreStripRows(__m512i rows[8], StripStart strip) {
    if constexpr (kWidth == 64) {
        // Units are 128-bit lanes: four strips, two transposes of four rows.
        simd::TransposeLanes(rows);
        simd::TransposeLanes(rows + 4);
        for (std::size_t s = 0; s < 4; ++s) {
            _mm512_storeu_si512(strip(s), rows[s]);
            _mm512_storeu_si512(strip(s) + 64, rows[4 + s]);
        }
    } else if constexpr (kWidth == 32) {
        // Units are qwords: eight strips, register s holds strip s.
        simd::TransposeQwords(rows);
        for (std::size_t s = 0; s < 8; ++s) {
            _mm512_storeu_si512(strip(s), rows[s]);
        }
    } else {
        // Units are dwords: register t holds strips 2t and 2t + 1 row by
        // row, which one permute puts one after the other.
        simd::TransposeQwords(rows);
        const __m512i split = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15);
        for (std::size_t t = 0; t < 8; ++t) {
            const __m512i both = _mm512_permutexvar_epi32(split, rows[t]);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(strip(2 * t)), _mm512_castsi512_si256(both));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(strip(2 * t + 1)), _mm512_extracti64x4_epi64(both, 1));
        }
    }
}

// Strips 0 to blocks x 256 / W - 1 of a band of eight rows starting at `band`.
template <int kWidth>
BMPCONV_TARGET(BMPCONV_AVX512_FEATURES)
void EncodeBandAvx512(const std::uint8_t* rows, std::size_t width, std::size_t blocks, bool attached,
                      const SpriteGeometry& geometry, std::size_t band, std::uint8_t* out) {
    constexpr std::size_t kStripsPerBlock = kBlockPixels / kWidth;
    for (std::size_t block = 0; block < blocks; ++block) {
        __m512i low[8], high[8];
        for (std::size_t y = 0; y < kBandRows; ++y) {
            __m512i planes01, planes23;
            PlanesOfBlock(rows + y * width + block * kBlockPixels, planes01, planes23);
            low[y] = StripUnits<kWidth>(planes01);
            high[y] = StripUnits<kWidth>(planes23);
        }
        const std::size_t first = block * kStripsPerBlock;
        StoreStripRows<kWidth>(low, [&](std::size_t s) { return out + geometry.RowStart(first + s, 0, band); });
        if (attached) {
            StoreStripRows<kWidth>(high, [&](std::size_t s) { return out + geometry.RowStart(first + s, 1, band); });
        }
    }
}

// The strips that EncodeBandAvx512 does of a band of eight full rows.
std::size_t EncodeBandFast(const std::uint8_t* rows, std::size_t width, const SpriteLayout& layout,
                           const SpriteGeometry& geometry, std::size_t band, std::uint8_t* out) {
    const std::size_t blocks = width / kBlockPixels;
    switch (layout.width) {
        case 16:
            EncodeBandAvx512<16>(rows, width, blocks, layout.attached, geometry, band, out);
            break;
        case 32:
            EncodeBandAvx512<32>(rows, width, blocks, layout.attached, geometry, band, out);
            break;
        default:
            EncodeBandAvx512<64>(rows, width, blocks, layout.attached, geometry, band, out);
            break;
    }
    return blocks * kBlockPixels / static_cast<std::size_t>(layout.width);
}

BMPCONV_AVX512_CODE_END

#endif

void PutWord(std::uint8_t* at, unsigned word) {
    at[0] = static_cast<std::uint8_t>(word >> 8);
    at[1] = static_cast<std::uint8_t>(word);
}

void FillControlWords(std::uint8_t* words, const SpriteLayout& layout, int x, int y, int height, bool second) {
    const int vstop = y + height;
    const unsigned pos = static_cast<unsigned>((y & 0xFF) << 8 | ((x >> 1) & 0xFF));
    const unsigned ctl = static_cast<unsigned>((vstop & 0xFF) << 8 | (second ? 1 : 0) << 7 | (y >> 8 & 1) << 2 |
                                               (vstop >> 8 & 1) << 1 | (x & 1));
    PutWord(words, pos);
    // CTL is word W / 16: the words between are the wider fetch's zeros.
    PutWord(words + 2 * static_cast<std::size_t>(layout.width / 16), ctl);
}

}  // namespace

int SpritePlanes(const SpriteLayout& layout) { return layout.attached ? 4 : 2; }

std::optional<std::string> CheckSpriteFit(const SpriteLayout& layout, std::uint32_t width, std::uint32_t height) {
    const auto w = static_cast<std::uint32_t>(layout.width);
    if (width % w != 0) {
        return "width " + std::to_string(width) + " is not a multiple of the sprite width " + std::to_string(w);
    }
    if (!layout.at || width == 0) {
        return std::nullopt;
    }
    const std::int64_t vstop = std::int64_t{layout.at->y} + height;
    if (vstop > kSpritePositionLimit) {
        return "VSTOP " + std::to_string(vstop) + " (Y " + std::to_string(layout.at->y) + " + height " +
               std::to_string(height) + ") is past " + std::to_string(kSpritePositionLimit);
    }
    const std::int64_t lastStrip = width / w - 1;
    const std::int64_t lastX = layout.at->x + lastStrip * w;
    if (lastX > kSpritePositionLimit) {
        return "strip " + std::to_string(lastStrip) + " at X " + std::to_string(lastX) + " is past " +
               std::to_string(kSpritePositionLimit);
    }
    return std::nullopt;
}

std::optional<ConvertedData> EncodeSprites(ByteView indexes, std::uint32_t width, std::uint32_t height,
                                           const SpriteLayout& layout, simd::Path path) {
    const SpriteGeometry geometry(layout, width, height);
    std::optional<ByteBuffer> buffer = MakeZeroedBuffer(static_cast<std::int64_t>(geometry.Length()));
    if (!buffer) {
        return std::nullopt;
    }
    std::uint8_t* out = buffer->data();
    const std::size_t groups = static_cast<std::size_t>(layout.width) / 8;
    const std::size_t rowGroups = width / 8;
    const int planes = SpritePlanes(layout);
    std::vector<std::uint8_t> bandPlanes(kBandRows * rowGroups * static_cast<std::size_t>(planes));
    for (std::size_t band = 0; band < height; band += kBandRows) {
        const std::size_t rows = std::min<std::size_t>(height - band, kBandRows);
        const std::size_t bandGroups = rows * rowGroups;
        std::size_t stripsDone = 0;
#if BMPCONV_X86_64
        if (path == simd::Path::Avx512 && rows == kBandRows) {
            stripsDone = EncodeBandFast(indexes.data() + band * width, width, layout, geometry, band, out);
        }
#endif
        if (stripsDone == geometry.strips) {
            continue;
        }
        // Plane p of the band at p x bandGroups, its rows rowGroups apart.
        planeconv::EncodePlaneGroups(path, indexes.data() + band * width, bandGroups, planes, bandPlanes.data());
        for (std::size_t strip = stripsDone; strip < geometry.strips; ++strip) {
            for (std::size_t sprite = 0; sprite < geometry.perStrip; ++sprite) {
                const std::uint8_t* low = bandPlanes.data() + 2 * sprite * bandGroups + strip * groups;
                std::uint8_t* row = out + geometry.RowStart(strip, sprite, band);
                switch (groups) {
                    case 2:
                        CopyStripRows<2>(low, bandGroups, rowGroups, rows, row);
                        break;
                    case 4:
                        CopyStripRows<4>(low, bandGroups, rowGroups, rows, row);
                        break;
                    default:
                        CopyStripRows<8>(low, bandGroups, rowGroups, rows, row);
                        break;
                }
            }
        }
    }
    if (layout.at) {
        for (std::size_t strip = 0; strip < geometry.strips; ++strip) {
            for (std::size_t sprite = 0; sprite < geometry.perStrip; ++sprite) {
                const int x = layout.at->x + static_cast<int>(strip) * layout.width;
                FillControlWords(out + geometry.SpriteStart(strip, sprite), layout, x, layout.at->y,
                                 static_cast<int>(height), sprite == 1);
            }
        }
    }
    return ConvertedData{std::move(*buffer), geometry.Length()};
}

std::optional<ByteBuffer> DecodeSprites(ByteView sprites, std::uint32_t width, std::uint32_t height,
                                        const SpriteLayout& layout) {
    std::optional<ByteBuffer> indexes = MakeZeroedBuffer(std::int64_t{width} * height);
    if (!indexes) {
        return std::nullopt;
    }
    const SpriteGeometry geometry(layout, width, height);
    const std::size_t groups = static_cast<std::size_t>(layout.width) / 8;
    for (std::size_t strip = 0; strip < geometry.strips; ++strip) {
        for (std::size_t sprite = 0; sprite < geometry.perStrip; ++sprite) {
            for (std::size_t y = 0; y < height; ++y) {
                const std::uint8_t* row = sprites.data() + geometry.RowStart(strip, sprite, y);
                std::uint8_t* pixels = indexes->data() + y * width + strip * static_cast<std::size_t>(layout.width);
                for (std::size_t x = 0; x < static_cast<std::size_t>(layout.width); ++x) {
                    const unsigned bit = 7 - static_cast<unsigned>(x % 8);
                    const unsigned low = row[x / 8] >> bit & 1U, high = row[groups + x / 8] >> bit & 1U;
                    pixels[x] = static_cast<std::uint8_t>(pixels[x] | (low | high << 1) << (2 * sprite));
                }
            }
        }
    }
    return indexes;
}

}  // namespace bmpconv::cli
