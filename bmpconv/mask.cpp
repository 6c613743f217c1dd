#include "bmpconv/mask.h"

#include <cstring>

namespace bmpconv::cli {

namespace {

// One row's width / 8 mask bytes, bits flipped by `flip`.
void MaskRowPortable(const std::uint8_t* row, std::size_t rowBytes, std::uint8_t flip, std::uint8_t* out) {
    // A plain loop over the bytes: compilers make vector code of it.
    for (std::size_t group = 0; group < rowBytes; ++group) {
        const std::uint8_t* eight = row + 8 * group;
        unsigned byte = 0;
        for (std::size_t k = 0; k < 8; ++k) {
            byte |= (eight[k] != 0 ? 1U : 0U) << (7 - k);
        }
        out[group] = static_cast<std::uint8_t>(byte ^ flip);
    }
}

#if BMPCONV_X86_64

BMPCONV_AVX512_CODE_BEGIN

// Bit 8g + k: pixel 8g + 7 - k is not 0, flipped by `flips`. The pixels'
// order is reversed within each group of eight first, so that each group's
// first pixel lands in bit 7 of its byte.
BMPCONV_TARGET(BMPCONV_AVX512_FEATURES)
inline __mmask64 MaskOf(__m512i pixels, __mmask64 flips) {
    const __m512i reversed =
        _mm512_shuffle_epi8(pixels, _mm512_set4_epi32(0x08090A0B, 0x0C0D0E0F, 0x00010203, 0x04050607));
    return _kxor_mask64(_mm512_test_epi8_mask(reversed, reversed), flips);
}

// 64 pixels a step, the mask register stored as its eight bytes; the row's
// last pixels by a masked load.
BMPCONV_TARGET(BMPCONV_AVX512_FEATURES)
void MaskRowAvx512(const std::uint8_t* row, std::size_t rowBytes, std::uint8_t flip, std::uint8_t* out) {
    const __mmask64 flips = flip != 0 ? ~__mmask64{0} : 0;
    std::size_t group = 0;
    for (; group + 8 <= rowBytes; group += 8) {
        const std::uint64_t bits = _cvtmask64_u64(MaskOf(_mm512_loadu_si512(row + 8 * group), flips));
        std::memcpy(out + group, &bits, sizeof bits);
    }
    if (group < rowBytes) {
        const std::size_t count = rowBytes - group;
        const std::uint64_t bits = _cvtmask64_u64(
            MaskOf(_mm512_maskz_loadu_epi8((__mmask64{1} << (8 * count)) - 1, row + 8 * group), flips));
        std::memcpy(out + group, &bits, count);
    }
}

BMPCONV_AVX512_CODE_END

#endif

}  // namespace

std::optional<ConvertedData> EncodeMask(ByteView indexes, std::uint32_t width, std::uint32_t height, MaskForm form,
                                        int rowRepeats, simd::Path path) {
    const std::size_t rowBytes = width / 8;
    const auto repeats = static_cast<std::size_t>(rowRepeats);
    const std::size_t length = rowBytes * height * repeats;
    std::optional<ByteBuffer> buffer = MakeZeroedBuffer(static_cast<std::int64_t>(length));
    if (!buffer) {
        return std::nullopt;
    }
    const std::uint8_t flip = form == MaskForm::Inverted ? 0xFF : 0x00;
    auto* encodeRow = MaskRowPortable;
#if BMPCONV_X86_64
    if (path == simd::Path::Avx512) {
        encodeRow = MaskRowAvx512;
    }
#endif
    (void)path;
    std::uint8_t* out = buffer->data();
    for (std::size_t y = 0; y < height; ++y) {
        encodeRow(indexes.data() + y * width, rowBytes, flip, out);
        for (std::size_t copy = 1; copy < repeats; ++copy) {
            std::memcpy(out + copy * rowBytes, out, rowBytes);
        }
        out += rowBytes * repeats;
    }
    return ConvertedData{std::move(*buffer), length};
}

}  // namespace bmpconv::cli
