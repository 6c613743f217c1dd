#include "bmpconv/chunky.h"

#include <cstring>

namespace bmpconv::cli {

namespace {

// Output bytes first to length - 1.
void PackPortable(const std::uint8_t* in, std::size_t first, std::size_t length, int depth, std::uint8_t* out) {
    // Plain loops over the bytes: compilers make vector code of them.
    if (depth == 4) {
        for (std::size_t i = first; i < length; ++i) {
            out[i] = static_cast<std::uint8_t>(in[2 * i] << 4 | (in[2 * i + 1] & 0x0F));
        }
    } else {
        for (std::size_t i = first; i < length; ++i) {
            out[i] = static_cast<std::uint8_t>(in[4 * i] << 6 | (in[4 * i + 1] & 3) << 4 | (in[4 * i + 2] & 3) << 2 |
                                               (in[4 * i + 3] & 3));
        }
    }
}

#if BMPCONV_X86_64

BMPCONV_AVX512_CODE_BEGIN

// The even bytes of `a` then those of `b`: the low bytes of their 16-bit words.
BMPCONV_TARGET(BMPCONV_AVX512_FEATURES)
inline __m512i EvenBytes(__m512i a, __m512i b) {
    const __m512i even = _mm512_set_epi8(
        126, 124, 122, 120, 118, 116, 114, 112, 110, 108, 106, 104, 102, 100, 98, 96, 94, 92, 90, 88, 86, 84, 82, 80,
        78, 76, 74, 72, 70, 68, 66, 64, 62, 60, 58, 56, 54, 52, 50, 48, 46, 44, 42, 40, 38, 36, 34, 32, 30, 28, 26, 24,
        22, 20, 18, 16, 14, 12, 10, 8, 6, 4, 2, 0);
    return _mm512_permutex2var_epi8(a, even, b);
}

// Each pair of bytes (first, second), both below 16, as first x 16 + second
// in the low byte of its 16-bit word.
BMPCONV_TARGET(BMPCONV_AVX512_FEATURES)
inline __m512i JoinNibbles(__m512i pairs) {
    return _mm512_maddubs_epi16(pairs, _mm512_set1_epi16(0x0110));
}

// 4 bits: 128 pixels a step, their low nibbles joined in pairs.
BMPCONV_TARGET(BMPCONV_AVX512_FEATURES)
std::size_t PackNibblesAvx512(const std::uint8_t* in, std::size_t length, std::uint8_t* out) {
    const __m512i low4 = _mm512_set1_epi8(0x0F);
    std::size_t i = 0;
    for (; i + 64 <= length; i += 64) {
        const __m512i a = JoinNibbles(_mm512_and_si512(_mm512_loadu_si512(in + 2 * i), low4));
        const __m512i b = JoinNibbles(_mm512_and_si512(_mm512_loadu_si512(in + 2 * i + 64), low4));
        _mm512_storeu_si512(out + i, EvenBytes(a, b));
    }
    return i;
}

// 64 pixels' low two bits joined in pairs, first x 4 + second, in the low
// bytes of the 16-bit words.
BMPCONV_TARGET(BMPCONV_AVX512_FEATURES)
inline __m512i Nibbles(const std::uint8_t* from) {
    return _mm512_maddubs_epi16(_mm512_and_si512(_mm512_loadu_si512(from), _mm512_set1_epi8(0x03)),
                                _mm512_set1_epi16(0x0104));
}

// 2 bits: 256 pixels a step; pairs of 2-bit values joined into nibbles, then
// pairs of nibbles into bytes.
BMPCONV_TARGET(BMPCONV_AVX512_FEATURES)
std::size_t PackQuartersAvx512(const std::uint8_t* in, std::size_t length, std::uint8_t* out) {
    std::size_t i = 0;
    for (; i + 64 <= length; i += 64) {
        const std::uint8_t* from = in + 4 * i;
        const __m512i first = EvenBytes(Nibbles(from), Nibbles(from + 64));
        const __m512i second = EvenBytes(Nibbles(from + 128), Nibbles(from + 192));
        _mm512_storeu_si512(out + i, EvenBytes(JoinNibbles(first), JoinNibbles(second)));
    }
    return i;
}

BMPCONV_AVX512_CODE_END

#endif

}  // namespace

std::optional<ConvertedData> EncodeChunky(ByteView indexes, int depth, simd::Path path) {
    const auto pixelsPerByte = static_cast<std::size_t>(8 / depth);
    const std::size_t length = indexes.size() / pixelsPerByte;
    std::optional<ByteBuffer> buffer = MakeZeroedBuffer(static_cast<std::int64_t>(length));
    if (!buffer) {
        return std::nullopt;
    }
    std::uint8_t* out = buffer->data();
    const std::uint8_t* in = indexes.data();
    if (depth == 8) {
        std::memcpy(out, in, indexes.size());
        return ConvertedData{std::move(*buffer), length};
    }
    std::size_t done = 0;
#if BMPCONV_X86_64
    if (path == simd::Path::Avx512) {
        done = depth == 4 ? PackNibblesAvx512(in, length, out) : PackQuartersAvx512(in, length, out);
    }
#endif
    (void)path;
    PackPortable(in, done, length, depth, out);
    return ConvertedData{std::move(*buffer), length};
}

std::optional<ByteBuffer> DecodeChunky(ByteView chunky, std::size_t pixelCount, int depth) {
    std::optional<ByteBuffer> indexes = MakeZeroedBuffer(static_cast<std::int64_t>(pixelCount));
    if (!indexes) {
        return std::nullopt;
    }
    const auto pixelsPerByte = static_cast<std::size_t>(8 / depth);
    const unsigned mask = (1U << depth) - 1;
    for (std::size_t at = 0; at < pixelCount; ++at) {
        const unsigned shift = static_cast<unsigned>(8 - depth * static_cast<int>(at % pixelsPerByte + 1));
        (*indexes)[at] = static_cast<std::uint8_t>(chunky[at / pixelsPerByte] >> shift & mask);
    }
    return indexes;
}

}  // namespace bmpconv::cli
