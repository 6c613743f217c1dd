// Register shuffles that several AVX-512 kernels share. Include only from
// code built for x86-64; each function is compiled for AVX-512 itself, so
// call it only from code that the Avx512 path runs.
#pragma once

#include "simd/simd.h"

#if BMPCONV_X86_64

BMPCONV_AVX512_CODE_BEGIN

namespace bmpconv::simd {

// The bit planes of eight groups of eight pixels (a register of pixels):
// qword p of the result is plane p of the eight groups, one byte a group,
// the group's first pixel in bit 7. One GFNI affine step does the bit
// transpose of each group: with the group's pixels as its 8 x 8 bit matrix
// (byte j = pixel j) and the bytes 1 << b as its vectors, byte b of the
// result is bit b of pixels 7 down to 0. A byte permute then gathers each
// plane's bytes.
BMPCONV_TARGET(BMPCONV_AVX512_FEATURES)
inline __m512i PlanesOfEightGroups(__m512i pixels) {
    const __m512i unitVectors = _mm512_set1_epi64(static_cast<long long>(0x8040201008040201ULL));
    // Byte 8p + g of the result is byte 8g + p of the affine step's.
    const __m512i byPlane = _mm512_set_epi8(
        63, 55, 47, 39, 31, 23, 15, 7, 62, 54, 46, 38, 30, 22, 14, 6, 61, 53, 45, 37, 29, 21, 13, 5,
        60, 52, 44, 36, 28, 20, 12, 4, 59, 51, 43, 35, 27, 19, 11, 3, 58, 50, 42, 34, 26, 18, 10, 2,
        57, 49, 41, 33, 25, 17, 9, 1, 56, 48, 40, 32, 24, 16, 8, 0);
    return _mm512_permutexvar_epi8(byPlane, _mm512_gf2p8affine_epi64_epi8(unitVectors, pixels, 0));
}

// Eight registers as an 8 x 8 matrix of qwords: r[k] qword p becomes r[p]
// qword k. Eight unpacks and sixteen lane shuffles.
BMPCONV_TARGET(BMPCONV_AVX512_FEATURES)
inline void TransposeQwords(__m512i r[8]) {
    __m512i t[8];
    for (int k = 0; k < 8; k += 2) {
        t[k] = _mm512_unpacklo_epi64(r[k], r[k + 1]);
        t[k + 1] = _mm512_unpackhi_epi64(r[k], r[k + 1]);
    }
    __m512i u[8];
    for (const int k : {0, 1, 4, 5}) {
        u[k] = _mm512_shuffle_i64x2(t[k], t[k + 2], 0x88);
        u[k + 2] = _mm512_shuffle_i64x2(t[k], t[k + 2], 0xDD);
    }
    for (int k = 0; k < 4; ++k) {
        r[k] = _mm512_shuffle_i64x2(u[k], u[k + 4], 0x88);
        r[k + 4] = _mm512_shuffle_i64x2(u[k], u[k + 4], 0xDD);
    }
}

// Four registers as a 4 x 4 matrix of 128-bit lanes: r[k] lane j becomes
// r[j] lane k. Eight lane shuffles.
BMPCONV_TARGET(BMPCONV_AVX512_FEATURES)
inline void TransposeLanes(__m512i r[4]) {
    const __m512i t0 = _mm512_shuffle_i64x2(r[0], r[1], 0x44);  // r0 lanes 0 1, r1 lanes 0 1
    const __m512i t1 = _mm512_shuffle_i64x2(r[0], r[1], 0xEE);  // r0 lanes 2 3, r1 lanes 2 3
    const __m512i t2 = _mm512_shuffle_i64x2(r[2], r[3], 0x44);
    const __m512i t3 = _mm512_shuffle_i64x2(r[2], r[3], 0xEE);
    r[0] = _mm512_shuffle_i64x2(t0, t2, 0x88);
    r[1] = _mm512_shuffle_i64x2(t0, t2, 0xDD);
    r[2] = _mm512_shuffle_i64x2(t1, t3, 0x88);
    r[3] = _mm512_shuffle_i64x2(t1, t3, 0xDD);
}

// One 64-byte store, streaming (past the caches; `to` aligned to 64) or not.
template <bool kStreaming>
BMPCONV_TARGET(BMPCONV_AVX512_FEATURES)
inline void Store64Bytes(void* to, __m512i bytes) {
    if constexpr (kStreaming) {
        _mm512_stream_si512(static_cast<__m512i*>(to), bytes);
    } else {
        _mm512_storeu_si512(to, bytes);
    }
}

}  // namespace bmpconv::simd

BMPCONV_AVX512_CODE_END

#endif
