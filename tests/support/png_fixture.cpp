/*
 * Encodes test PNGs from a specification and decodes PNGs to plain RGB, both through libspng. For
 * encoding, the header goes in first, then the palette and transparency, then the packed rows, and
 * the finished file is copied out of the library's buffer. Each direction uses its own context,
 * released on every return path, and a failed library call that is checked ends in an empty
 * optional.
 */
#include "tests/support/png_fixture.h"

#include <spng.h>

#include <memory>

namespace bmpconv::testing {

namespace {

// Lets unique_ptr free the context, so the early returns below need no cleanup of their own.
struct ContextRelease {
    void operator()(spng_ctx* context) const noexcept { spng_ctx_free(context); }
};
using Context = std::unique_ptr<spng_ctx, ContextRelease>;

// Rows as the file stores them: samples of bitDepth bits, the leftmost
// pixel in the high bits, each row padded to a whole byte.
int SamplesOf(int colourType) {
    switch (colourType) {
        case 2: return 3;
        case 4: return 2;
        case 6: return 4;
        default: return 1;
    }
}

Bytes PackRows(const PngSpec& spec) {
    const int samples = SamplesOf(spec.colourType);
    if (spec.bitDepth >= 8) {
        return spec.topDownIndexes;  // already the stored bytes
    }
    const std::size_t rowBits = static_cast<std::size_t>(spec.width) * static_cast<std::size_t>(samples * spec.bitDepth);
    // Rounds up to whole bytes: five 2-bit samples are 10 bits and take 2 bytes.
    const std::size_t rowBytes = (rowBits + 7) / 8;
    Bytes packed(rowBytes * spec.height);
    const std::size_t perRow = static_cast<std::size_t>(spec.width) * static_cast<std::size_t>(samples);
    for (std::size_t y = 0; y < spec.height; ++y) {
        for (std::size_t i = 0; i < perRow; ++i) {
            const std::size_t bit = i * static_cast<std::size_t>(spec.bitDepth);
            const unsigned value = spec.topDownIndexes[y * perRow + i];
            // Shifts the sample to its place from the high end. At depth 2, sample 5 starts at bit
            // 10, so it goes into byte 1 with a shift of 8 - 2 - 2 = 4. Depths 1, 2 and 4 divide
            // 8, so no sample straddles two bytes. Values must fit the depth, or they would spill
            // into the neighbour on the left.
            packed[y * rowBytes + bit / 8] |=
                static_cast<std::uint8_t>(value << (8 - spec.bitDepth - static_cast<int>(bit % 8)));
        }
    }
    return packed;
}

}  // namespace

std::optional<Bytes> MakePng(const PngSpec& spec) {
    const Context context(spng_ctx_new(SPNG_CTX_ENCODER));
    // Must be set before encoding, so that the library collects the file in memory for
    // spng_get_png_buffer.
    spng_set_option(context.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr header{};
    header.width = spec.width;
    header.height = spec.height;
    header.bit_depth = static_cast<std::uint8_t>(spec.bitDepth);
    header.color_type = static_cast<std::uint8_t>(spec.colourType);
    header.interlace_method = spec.interlaced ? 1 : 0;
    if (spng_set_ihdr(context.get(), &header) != 0) {
        return std::nullopt;
    }
    if (!spec.palette.empty()) {
        spng_plte plte{};
        plte.n_entries = static_cast<std::uint32_t>(spec.palette.size());
        for (std::size_t i = 0; i < spec.palette.size(); ++i) {
            plte.entries[i] = {spec.palette[i][0], spec.palette[i][1], spec.palette[i][2], 0};
        }
        if (spng_set_plte(context.get(), &plte) != 0) {
            return std::nullopt;
        }
    }
    if (!spec.transparency.empty()) {
        spng_trns trns{};
        trns.n_type3_entries = static_cast<std::uint32_t>(spec.transparency.size());
        for (std::size_t i = 0; i < spec.transparency.size(); ++i) {
            trns.type3_alpha[i] = spec.transparency[i];
        }
        if (spng_set_trns(context.get(), &trns) != 0) {
            return std::nullopt;
        }
    }
    if (spec.colourKey) {
        spng_trns trns{};
        trns.gray = (*spec.colourKey)[0];
        // Grey and red both take the first value, so one key array serves grey and RGB files.
        trns.red = (*spec.colourKey)[0];
        trns.green = (*spec.colourKey)[1];
        trns.blue = (*spec.colourKey)[2];
        if (spng_set_trns(context.get(), &trns) != 0) {
            return std::nullopt;
        }
    }
    const Bytes rows = PackRows(spec);
    // The rows are the file's own bytes: 16-bit samples big-endian.
    const int format = spec.bitDepth == 16 ? SPNG_FMT_RAW : SPNG_FMT_PNG;
    // Rows are passed in plain top-down order even for an interlaced file; the library splits them
    // into passes. Finalizing also writes the end chunk.
    if (spng_encode_image(context.get(), rows.data(), rows.size(), format, SPNG_ENCODE_FINALIZE) != 0) {
        return std::nullopt;
    }
    std::size_t length = 0;
    int error = 0;
    // The library hands over ownership of this malloc'd buffer, so it is released with free, after
    // the copy below is made.
    const std::unique_ptr<void, decltype(&std::free)> buffer(spng_get_png_buffer(context.get(), &length, &error),
                                                             &std::free);
    if (!buffer || error != 0) {
        return std::nullopt;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(buffer.get());
    return Bytes(bytes, bytes + length);
}

// Whatever the PNG's colour type, the result is 8-bit RGB; alpha is dropped, not blended. The
// library works out the buffer size from the header, so the header must be read before the pixels
// are allocated and decoded.
std::optional<DecodedRgb> DecodePngToRgb(const Bytes& png) {
    const Context context(spng_ctx_new(0));
    if (spng_set_png_buffer(context.get(), png.data(), png.size()) != 0) {
        return std::nullopt;
    }
    spng_ihdr header{};
    std::size_t size = 0;
    if (spng_get_ihdr(context.get(), &header) != 0 || spng_decoded_image_size(context.get(), SPNG_FMT_RGB8, &size) != 0) {
        return std::nullopt;
    }
    DecodedRgb decoded{header.width, header.height, Bytes(size)};
    if (spng_decode_image(context.get(), decoded.rgb.data(), size, SPNG_FMT_RGB8, 0) != 0) {
        return std::nullopt;
    }
    return decoded;
}

}  // namespace bmpconv::testing
