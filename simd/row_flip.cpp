#include "simd/row_flip.h"

#include <cstring>

#include "simd/avx512_shuffles.h"

namespace bmpconv::simd {

namespace {

void CopyRowsPortable(const std::uint8_t* firstRow, std::size_t width, std::size_t height, std::uint8_t* out) {
    for (std::size_t fileRow = height; fileRow-- > 0; out += width) {
        std::memcpy(out, firstRow + fileRow * width, width);
    }
}

#if BMPCONV_X86_64

BMPCONV_AVX512_CODE_BEGIN

// The bytes [from, from + count) of a row, count below 64, to `to`.
BMPCONV_TARGET(BMPCONV_AVX512_FEATURES)
inline void CopyPiece(const std::uint8_t* from, std::size_t count, std::uint8_t* to) {
    const __mmask64 piece = (__mmask64{1} << count) - 1;
    _mm512_mask_storeu_epi8(to, piece, _mm512_maskz_loadu_epi8(piece, from));
}

// A large picture: the output is written past the caches, in 64-byte
// streaming stores to the whole lines of each output row, the partial
// lines at its two ends by masked ordinary stores.
BMPCONV_TARGET(BMPCONV_AVX512_FEATURES)
void CopyRowsStreaming(const std::uint8_t* firstRow, std::size_t width, std::size_t height, std::uint8_t* out) {
    for (std::size_t fileRow = height; fileRow-- > 0; out += width) {
        const std::uint8_t* from = firstRow + fileRow * width;
        // The next row read lies below this one, where the processor's own
        // prefetch would only begin once it is reached: it is fetched in
        // step with this one.
        const std::uint8_t* next = fileRow > 0 ? from - width : from;
        std::size_t head = (64 - reinterpret_cast<std::uintptr_t>(out) % 64) % 64;
        head = head < width ? head : width;
        CopyPiece(from, head, out);
        std::size_t at = head;
        for (; at + 256 <= width; at += 256) {
            for (std::size_t line = 0; line < 256; line += 64) {
                _mm_prefetch(reinterpret_cast<const char*>(next + at + line), _MM_HINT_T0);
            }
            const __m512i a = _mm512_loadu_si512(from + at);
            const __m512i b = _mm512_loadu_si512(from + at + 64);
            const __m512i c = _mm512_loadu_si512(from + at + 128);
            const __m512i d = _mm512_loadu_si512(from + at + 192);
            Store64Bytes<true>(out + at, a);
            Store64Bytes<true>(out + at + 64, b);
            Store64Bytes<true>(out + at + 128, c);
            Store64Bytes<true>(out + at + 192, d);
        }
        for (; at + 64 <= width; at += 64) {
            Store64Bytes<true>(out + at, _mm512_loadu_si512(from + at));
        }
        CopyPiece(from + at, width - at, out + at);
    }
    _mm_sfence();
}

BMPCONV_AVX512_CODE_END

#endif

}  // namespace

void CopyRowsBottomUp(Path path, const std::uint8_t* firstRow, std::size_t width, std::size_t height,
                      std::uint8_t* out) {
#if BMPCONV_X86_64
    // A picture that fits in the cache is copied as before: glibc's memcpy
    // is already at the cache's speed there.
    if (path == Path::Avx512 && width * height >= kStreamingStoreBytes) {
        CopyRowsStreaming(firstRow, width, height, out);
        return;
    }
#endif
    (void)path;
    CopyRowsPortable(firstRow, width, height, out);
}

}  // namespace bmpconv::simd
