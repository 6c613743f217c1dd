#include "planeconv/plane_kernels.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "simd/avx512_shuffles.h"

namespace bmpconv::planeconv {

namespace {

std::uint64_t ByteSwap(std::uint64_t x) {
    x = ((x & 0x00FF00FF00FF00FFULL) << 8) | ((x >> 8) & 0x00FF00FF00FF00FFULL);
    x = ((x & 0x0000FFFF0000FFFFULL) << 16) | ((x >> 16) & 0x0000FFFF0000FFFFULL);
    return (x << 32) | (x >> 32);
}

// Eight pixels as one 64-bit word, the first pixel in the top byte.
std::uint64_t LoadGroup(const std::uint8_t* pixels) {
    std::uint64_t word = 0;
    std::memcpy(&word, pixels, sizeof word);
    if constexpr (std::endian::native == std::endian::little) {
        word = ByteSwap(word);
    }
    return word;
}

// Transposes the 8 x 8 bit matrix held in a word (byte r = row r, bit c =
// column c): afterwards byte c holds what was bit c of every byte.
std::uint64_t TransposeBits(std::uint64_t x) {
    std::uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAULL;
    x ^= t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCULL;
    x ^= t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ULL;
    x ^= t ^ (t << 28);
    return x;
}

// Groups first to last - 1. The first pixel sits in byte 7 of the loaded
// word, so after the transpose byte p holds plane p, first pixel in bit 7.
void EncodePortable(const std::uint8_t* pixels, std::size_t first, std::size_t last, std::size_t groups,
                    int planeCount, std::uint8_t* out) {
    for (std::size_t g = first; g < last; ++g) {
        const std::uint64_t planes = TransposeBits(LoadGroup(pixels + 8 * g));
        for (int p = 0; p < planeCount; ++p) {
            out[static_cast<std::size_t>(p) * groups + g] = static_cast<std::uint8_t>(planes >> (8 * p));
        }
    }
}

template <int kPlanes>
void EncodePortableRun(const std::uint8_t* pixels, std::size_t groups, std::uint8_t* out) {
    EncodePortable(pixels, 0, groups, groups, kPlanes, out);
}

// Encodes `runs` runs of `groups` groups (see EncodePlaneRuns).
using PlaneEncoder = void (*)(const std::uint8_t* pixels, std::size_t groups, std::size_t runs, std::uint8_t* out);

// A run at a time, for the encoders that take one run.
template <int kPlanes, void (*kEncodeRun)(const std::uint8_t*, std::size_t, std::uint8_t*)>
void EncodeEachRun(const std::uint8_t* pixels, std::size_t groups, std::size_t runs, std::uint8_t* out) {
    for (std::size_t run = 0; run < runs; ++run) {
        kEncodeRun(pixels + run * 8 * groups, groups, out + run * kPlanes * groups);
    }
}

// The encoder of a family for a plane count from 1 to 8.
template <template <int> class Family>
PlaneEncoder ForPlanes(int planeCount) {
    static constexpr PlaneEncoder kEncoders[] = {Family<1>::Run, Family<2>::Run, Family<3>::Run, Family<4>::Run,
                                                 Family<5>::Run, Family<6>::Run, Family<7>::Run, Family<8>::Run};
    return kEncoders[planeCount - 1];
}

template <int kPlanes>
struct PortableFamily {
    static void Run(const std::uint8_t* pixels, std::size_t groups, std::size_t runs, std::uint8_t* out) {
        EncodeEachRun<kPlanes, EncodePortableRun<kPlanes>>(pixels, groups, runs, out);
    }
};

#if BMPCONV_X86_64

void Store64(std::uint8_t* to, std::uint64_t value) { std::memcpy(to, &value, sizeof value); }

// The vector paths take 64 pixels (eight groups) a step. The pixel order
// within each group is reversed first, so that the mask of the bytes' top
// bits has the first pixel of each group in bit 7. Shifting every 64-bit
// lane left by 7 - p brings bit p to the top of each byte (bits that cross
// into the next byte never reach its top bit); the mask of 16 (or 32) bytes
// then is 2 (or 4) bytes of plane p.

// 64 pixels a step, for a plane count fixed at compile time so that the
// loop over the planes unrolls. The bytes are first shifted so that the top
// plane's bit is each byte's top bit; every doubling of the bytes then
// brings up the next plane down.
template <int kPlanes>
BMPCONV_TARGET("sse2")
void EncodeSse2Planes(const std::uint8_t* pixels, std::size_t groups, std::uint8_t* out) {
    const __m128i shift = _mm_cvtsi32_si128(8 - kPlanes);
    std::size_t g = 0;
    for (; g + 8 <= groups; g += 8) {
        __m128i v[4];
        for (int i = 0; i < 4; ++i) {
            __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 8 * g + 16 * static_cast<std::size_t>(i)));
            x = _mm_shufflelo_epi16(x, 0x1B);  // reverse the four words of each half,
            x = _mm_shufflehi_epi16(x, 0x1B);
            x = _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));  // then the bytes of each word
            v[i] = _mm_sll_epi64(x, shift);
        }
        for (int p = kPlanes - 1; p >= 0; --p) {
            std::uint64_t bits = 0;
            for (int i = 0; i < 4; ++i) {
                bits |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(v[i]))) << (16 * i);
                v[i] = _mm_add_epi8(v[i], v[i]);
            }
            Store64(out + static_cast<std::size_t>(p) * groups + g, bits);
        }
    }
    EncodePortable(pixels, g, groups, groups, kPlanes, out);
}

template <int kPlanes>
BMPCONV_TARGET("avx2")
void EncodeAvx2Planes(const std::uint8_t* pixels, std::size_t groups, std::uint8_t* out) {
    const __m256i reverse = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8,
                                             7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
    const __m128i shift = _mm_cvtsi32_si128(8 - kPlanes);
    std::size_t g = 0;
    for (; g + 8 <= groups; g += 8) {
        __m256i low = _mm256_sll_epi64(
            _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + 8 * g)), reverse),
            shift);
        __m256i high = _mm256_sll_epi64(
            _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + 8 * g + 32)), reverse),
            shift);
        for (int p = kPlanes - 1; p >= 0; --p) {
            const auto lowBits = static_cast<std::uint32_t>(_mm256_movemask_epi8(low));
            const auto highBits = static_cast<std::uint32_t>(_mm256_movemask_epi8(high));
            Store64(out + static_cast<std::size_t>(p) * groups + g,
                    lowBits | (static_cast<std::uint64_t>(highBits) << 32));
            low = _mm256_add_epi8(low, low);
            high = _mm256_add_epi8(high, high);
        }
    }
    EncodePortable(pixels, g, groups, groups, kPlanes, out);
}

// All eight planes at once, which the mask extraction above does one plane
// at a time: each 64-bit lane (a group of eight pixels, the first in byte 0)
// is treated as an 8 x 8 bit matrix and flipped about its anti-diagonal, so
// that byte 7 - p of the lane holds plane p with the first pixel in bit 7.
// A byte transpose by unpacking then gathers each plane's bytes of 16 groups
// for one 16-byte store per plane. Measured on an AVX2 processor, this is
// about a quarter faster than eight mask extractions, and slower for fewer
// planes.

// Exchanges the bits that `mask` selects with those kShift places above.
template <int kShift>
BMPCONV_TARGET("avx2")
inline __m256i SwapBitBlocks(__m256i x, __m256i mask) {
    const __m256i t = _mm256_and_si256(_mm256_xor_si256(x, _mm256_srli_epi64(x, kShift)), mask);
    return _mm256_xor_si256(x, _mm256_xor_si256(t, _mm256_slli_epi64(t, kShift)));
}

// Two groups from `low` in the lower 128-bit lane and two from `high` in the
// upper, each flipped so that byte 7 - p holds plane p, then interleaved: 16-bit
// word b of a lane holds byte b of its first group and of its second.
BMPCONV_TARGET("avx2")
inline __m256i FlipGroupPairs(const std::uint8_t* low, const std::uint8_t* high) {
    const __m256i ones = _mm256_set1_epi64x(0x0055005500550055LL);
    const __m256i pairs = _mm256_set1_epi64x(0x0000333300003333LL);
    const __m256i nibbles = _mm256_set1_epi64x(0x000000000F0F0F0FLL);
    const __m256i interleave = _mm256_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15,
                                                0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15);
    __m256i x = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
    x = SwapBitBlocks<36>(SwapBitBlocks<18>(SwapBitBlocks<9>(x, ones), pairs), nibbles);
    return _mm256_shuffle_epi8(x, interleave);
}

BMPCONV_TARGET("avx2")
void EncodeAvx2EightPlanes(const std::uint8_t* pixels, std::size_t groups, std::uint8_t* out) {
    const auto storePlane = [&](int plane, std::size_t g, __m128i bytes) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + static_cast<std::size_t>(plane) * groups + g), bytes);
    };
    std::size_t g = 0;
    for (; g + 16 <= groups; g += 16) {
        // Groups 0-7 go to the lower lanes and 8-15 to the upper ones.
        const std::uint8_t* at = pixels + 8 * g;
        const __m256i a = FlipGroupPairs(at, at + 64);       // groups 0, 1 | 8, 9
        const __m256i b = FlipGroupPairs(at + 16, at + 80);  // 2, 3 | 10, 11
        const __m256i c = FlipGroupPairs(at + 32, at + 96);  // 4, 5 | 12, 13
        const __m256i d = FlipGroupPairs(at + 48, at + 112); // 6, 7 | 14, 15
        // 32-bit words: byte b of groups 0-3 (ab) and 4-7 (cd), per lane.
        const __m256i abLow = _mm256_unpacklo_epi16(a, b);
        const __m256i abHigh = _mm256_unpackhi_epi16(a, b);
        const __m256i cdLow = _mm256_unpacklo_epi16(c, d);
        const __m256i cdHigh = _mm256_unpackhi_epi16(c, d);
        // 64-bit words: byte b of groups 0-7 (lower lane) or 8-15 (upper
        // lane); the permute joins the two halves of each byte's 16 groups.
        const __m256i bytes01 = _mm256_permute4x64_epi64(_mm256_unpacklo_epi32(abLow, cdLow), 0xD8);
        const __m256i bytes23 = _mm256_permute4x64_epi64(_mm256_unpackhi_epi32(abLow, cdLow), 0xD8);
        const __m256i bytes45 = _mm256_permute4x64_epi64(_mm256_unpacklo_epi32(abHigh, cdHigh), 0xD8);
        const __m256i bytes67 = _mm256_permute4x64_epi64(_mm256_unpackhi_epi32(abHigh, cdHigh), 0xD8);
        // Byte b of a flipped group is plane 7 - b.
        storePlane(7, g, _mm256_castsi256_si128(bytes01));
        storePlane(6, g, _mm256_extracti128_si256(bytes01, 1));
        storePlane(5, g, _mm256_castsi256_si128(bytes23));
        storePlane(4, g, _mm256_extracti128_si256(bytes23, 1));
        storePlane(3, g, _mm256_castsi256_si128(bytes45));
        storePlane(2, g, _mm256_extracti128_si256(bytes45, 1));
        storePlane(1, g, _mm256_castsi256_si128(bytes67));
        storePlane(0, g, _mm256_extracti128_si256(bytes67, 1));
    }
    EncodePortable(pixels, g, groups, groups, 8, out);
}

BMPCONV_AVX512_CODE_BEGIN

// AVX-512 with GFNI: one affine step and one byte permute make the planes
// of eight groups (simd::PlanesOfEightGroups), and an 8 x 8 transpose of
// qwords across eight registers (512 pixels) gives each plane 64 bytes of
// consecutive groups for one store.

// The groups after the last whole step: 32 at a time while they last (half
// a step: each plane's 32 bytes from four registers), then eight at a time,
// the last few with a masked load.
template <int kPlanes>
BMPCONV_TARGET(BMPCONV_AVX512_FEATURES)
void EncodeAvx512Tail(const std::uint8_t* pixels, std::size_t first, std::size_t groups, std::uint8_t* out) {
    std::size_t g = first;
    for (; g + 32 <= groups; g += 32) {
        __m512i r[4];
        for (int k = 0; k < 4; ++k) {
            r[k] = simd::PlanesOfEightGroups(_mm512_loadu_si512(pixels + 8 * g + 64 * static_cast<std::size_t>(k)));
        }
        // Lane l: plane 2l (even) or 2l + 1 (odd) of groups 0-15 (01) or 16-31 (23).
        const __m512i even01 = _mm512_unpacklo_epi64(r[0], r[1]), odd01 = _mm512_unpackhi_epi64(r[0], r[1]);
        const __m512i even23 = _mm512_unpacklo_epi64(r[2], r[3]), odd23 = _mm512_unpackhi_epi64(r[2], r[3]);
        // Lanes 2m and 2m + 1 of one source, then of the other: planes of 32 groups.
        const __m512i low = _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11);
        const __m512i high = _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15);
        const __m512i pairs[4] = {
            _mm512_permutex2var_epi64(even01, low, even23),   // planes 0, 2
            _mm512_permutex2var_epi64(odd01, low, odd23),     // planes 1, 3
            _mm512_permutex2var_epi64(even01, high, even23),  // planes 4, 6
            _mm512_permutex2var_epi64(odd01, high, odd23),    // planes 5, 7
        };
        for (int p = 0; p < kPlanes; ++p) {
            const __m512i pair = pairs[(p & 1) + (p >> 2) * 2];
            const __m256i plane = (p & 2) == 0 ? _mm512_castsi512_si256(pair) : _mm512_extracti64x4_epi64(pair, 1);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + static_cast<std::size_t>(p) * groups + g), plane);
        }
    }
    std::uint8_t planes[64];
    for (; g + 8 <= groups; g += 8) {
        _mm512_storeu_si512(planes, simd::PlanesOfEightGroups(_mm512_loadu_si512(pixels + 8 * g)));
        for (int p = 0; p < kPlanes; ++p) {
            std::memcpy(out + static_cast<std::size_t>(p) * groups + g, planes + 8 * p, 8);
        }
    }
    if (g < groups) {
        const std::size_t count = groups - g;
        const __mmask64 loaded = (__mmask64{1} << (8 * count)) - 1;
        _mm512_storeu_si512(planes, simd::PlanesOfEightGroups(_mm512_maskz_loadu_epi8(loaded, pixels + 8 * g)));
        for (int p = 0; p < kPlanes; ++p) {
            std::memcpy(out + static_cast<std::size_t>(p) * groups + g, planes + 8 * p, count);
        }
    }
}

// The whole steps of one run of groups; streaming stores are fenced by the
// caller.
template <int kPlanes, bool kStreaming>
BMPCONV_TARGET(BMPCONV_AVX512_FEATURES)
void EncodeAvx512Steps(const std::uint8_t* pixels, std::size_t steps, std::size_t groups, std::uint8_t* out) {
    for (std::size_t step = 0; step < steps; ++step) {
        const std::size_t g = 64 * step;
        __m512i r[8];
        for (int k = 0; k < 8; ++k) {
            r[k] = simd::PlanesOfEightGroups(_mm512_loadu_si512(pixels + 8 * g + 64 * static_cast<std::size_t>(k)));
        }
        simd::TransposeQwords(r);
        for (int p = 0; p < kPlanes; ++p) {
            simd::Store64Bytes<kStreaming>(out + static_cast<std::size_t>(p) * groups + g, r[p]);
        }
    }
}

// `runs` runs of `groups` groups each, run r's plane p at out + (r *
// kPlanes + p) * groups: one run is the plain layout, one run a row the
// interleaved one.
template <int kPlanes, bool kStreaming>
BMPCONV_TARGET(BMPCONV_AVX512_FEATURES)
void EncodeAvx512Runs(const std::uint8_t* pixels, std::size_t groups, std::size_t runs, std::uint8_t* out) {
    const std::size_t steps = groups / 64;
    for (std::size_t run = 0; run < runs; ++run) {
        const std::uint8_t* from = pixels + run * 8 * groups;
        std::uint8_t* to = out + run * kPlanes * groups;
        EncodeAvx512Steps<kPlanes, kStreaming>(from, steps, groups, to);
        EncodeAvx512Tail<kPlanes>(from, 64 * steps, groups, to);
    }
    if constexpr (kStreaming) {
        _mm_sfence();
    }
}

template <int kPlanes>
BMPCONV_TARGET(BMPCONV_AVX512_FEATURES)
void EncodeAvx512Planes(const std::uint8_t* pixels, std::size_t groups, std::size_t runs, std::uint8_t* out) {
    // Streaming stores need every plane's lines aligned: so they are when
    // the buffer is and the planes are a whole number of lines apart.
    const bool aligned = reinterpret_cast<std::uintptr_t>(out) % 64 == 0 && groups % 64 == 0;
    if (aligned && groups * runs * kPlanes >= simd::kStreamingStoreBytes) {
        EncodeAvx512Runs<kPlanes, true>(pixels, groups, runs, out);
    } else {
        EncodeAvx512Runs<kPlanes, false>(pixels, groups, runs, out);
    }
}

BMPCONV_AVX512_CODE_END

template <int kPlanes>
struct Sse2Family {
    static void Run(const std::uint8_t* pixels, std::size_t groups, std::size_t runs, std::uint8_t* out) {
        EncodeEachRun<kPlanes, EncodeSse2Planes<kPlanes>>(pixels, groups, runs, out);
    }
};

template <int kPlanes>
struct Avx2Family {
    static void Run(const std::uint8_t* pixels, std::size_t groups, std::size_t runs, std::uint8_t* out) {
        if constexpr (kPlanes == 8) {
            EncodeEachRun<kPlanes, EncodeAvx2EightPlanes>(pixels, groups, runs, out);
        } else {
            EncodeEachRun<kPlanes, EncodeAvx2Planes<kPlanes>>(pixels, groups, runs, out);
        }
    }
};

template <int kPlanes>
struct Avx512Family {
    static void Run(const std::uint8_t* pixels, std::size_t groups, std::size_t runs, std::uint8_t* out) {
        EncodeAvx512Planes<kPlanes>(pixels, groups, runs, out);
    }
};

#endif

#if BMPCONV_WASM_SIMD128

// The mask extraction of the SSE2 path above, in wasm SIMD: 64 pixels a
// step, each group's pixel order reversed so that its first pixel's bit
// lands in bit 7 of the mask, each 64-bit lane shifted so that the top
// plane's bit is each byte's top bit, then one plane per doubling.
template <int kPlanes>
void EncodeWasmPlanes(const std::uint8_t* pixels, std::size_t groups, std::uint8_t* out) {
    std::size_t g = 0;
    for (; g + 8 <= groups; g += 8) {
        v128_t v[4];
        for (std::size_t i = 0; i < 4; ++i) {
            const v128_t x = wasm_v128_load(pixels + 8 * g + 16 * i);
            v[i] = wasm_i64x2_shl(wasm_i8x16_shuffle(x, x, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8),
                                  8 - kPlanes);
        }
        for (int p = kPlanes - 1; p >= 0; --p) {
            std::uint64_t bits = 0;
            for (std::size_t i = 0; i < 4; ++i) {
                bits |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(wasm_i8x16_bitmask(v[i]))) << (16 * i);
                v[i] = wasm_i8x16_add(v[i], v[i]);
            }
            std::memcpy(out + static_cast<std::size_t>(p) * groups + g, &bits, sizeof bits);
        }
    }
    EncodePortable(pixels, g, groups, groups, kPlanes, out);
}

template <int kPlanes>
struct WasmFamily {
    static void Run(const std::uint8_t* pixels, std::size_t groups, std::size_t runs, std::uint8_t* out) {
        EncodeEachRun<kPlanes, EncodeWasmPlanes<kPlanes>>(pixels, groups, runs, out);
    }
};

#endif

}  // namespace

void EncodePlaneRuns(simd::Path path, const std::uint8_t* pixels, std::size_t groups, std::size_t runs,
                     int planeCount, std::uint8_t* out) {
    if (planeCount < 1 || planeCount > 8) {
        return;
    }
    switch (path) {
#if BMPCONV_X86_64
        case simd::Path::Sse2:
            ForPlanes<Sse2Family>(planeCount)(pixels, groups, runs, out);
            return;
        case simd::Path::Avx2:
            ForPlanes<Avx2Family>(planeCount)(pixels, groups, runs, out);
            return;
        case simd::Path::Avx512:
            ForPlanes<Avx512Family>(planeCount)(pixels, groups, runs, out);
            return;
#endif
#if BMPCONV_WASM_SIMD128
        case simd::Path::WasmSimd128:
            ForPlanes<WasmFamily>(planeCount)(pixels, groups, runs, out);
            return;
#endif
        default:
            ForPlanes<PortableFamily>(planeCount)(pixels, groups, runs, out);
            return;
    }
}

}  // namespace bmpconv::planeconv
