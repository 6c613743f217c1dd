// PNG through libspng, which checks every chunk's length and CRC and bounds
// what a file may make it allocate.
#include <spng.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "bmpconv/png_codec.h"

namespace bmpconv::cli {

namespace {

struct ContextRelease {
    void operator()(spng_ctx* context) const noexcept { spng_ctx_free(context); }
};
using Context = std::unique_ptr<spng_ctx, ContextRelease>;

// A chunk or cache of ancillary chunks larger than this is refused: a
// picture's own data come in IDAT chunks, which this does not bound.
constexpr std::size_t kChunkLimit = std::size_t{1} << 22;

PngDecodeResult Refused(int error) { return {PngDecoded::Damaged, spng_strerror(error)}; }

// One row of packed indexes (bit depth 1, 2 or 4, the leftmost pixel in
// the high bits) spread to one byte a pixel.
void UnpackRow(std::span<const std::uint8_t> packed, int bitDepth, std::span<std::uint8_t> row) {
    const int perByte = 8 / bitDepth;
    const unsigned mask = (1U << bitDepth) - 1U;
    for (std::size_t x = 0; x < row.size(); ++x) {
        const std::uint8_t byte = packed[x / static_cast<std::size_t>(perByte)];
        const int shift = 8 - bitDepth * (static_cast<int>(x % static_cast<std::size_t>(perByte)) + 1);
        row[x] = static_cast<std::uint8_t>((byte >> shift) & mask);
    }
}

std::size_t PackedRowBytes(const spng_ihdr& header) {
    return (static_cast<std::size_t>(header.width) * header.bit_depth + 7) / 8;
}

void PutRow(std::span<const std::uint8_t> packed, int bitDepth, std::span<std::uint8_t> row) {
    if (bitDepth == 8) {
        std::memcpy(row.data(), packed.data(), row.size());
    } else {
        UnpackRow(packed, bitDepth, row);
    }
}

// An interlaced picture comes pass by pass, so it is decoded whole (the
// decoder puts the passes together) and then handed over row by row.
PngDecodeResult DecodeWhole(spng_ctx* context, const spng_ihdr& header, const ColourTable& colours,
                            IndexedPictureSink& sink) {
    std::size_t size = 0;
    if (const int error = spng_decoded_image_size(context, SPNG_FMT_PNG, &size)) {
        return Refused(error);
    }
    if (!sink.Begin(header.width, header.height, colours)) {
        return {PngDecoded::NoRoom, {}};
    }
    std::vector<std::uint8_t> image(size);
    if (const int error = spng_decode_image(context, image.data(), image.size(), SPNG_FMT_PNG, 0)) {
        return Refused(error);
    }
    const std::size_t rowBytes = PackedRowBytes(header);
    for (std::uint32_t y = 0; y < header.height; ++y) {
        PutRow(std::span<const std::uint8_t>(image).subspan(y * rowBytes, rowBytes), header.bit_depth, sink.Row(y));
    }
    return {PngDecoded::Done, {}};
}

}  // namespace

bool LooksLikePng(ByteView bytes) {
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return bytes.size() >= sizeof kSignature && std::equal(std::begin(kSignature), std::end(kSignature), bytes.begin());
}

PngDecodeResult DecodeIndexedPng(ByteView png, IndexedPictureSink& sink) {
    const Context context(spng_ctx_new(0));
    if (!context) {
        return {PngDecoded::Damaged, "out of memory"};
    }
    spng_set_chunk_limits(context.get(), kChunkLimit, kChunkLimit);
    // Ancillary chunks are not needed, so a bad CRC in one is no reason to
    // stop; a critical chunk's CRC must hold.
    spng_set_crc_action(context.get(), SPNG_CRC_ERROR, SPNG_CRC_DISCARD);
    if (const int error = spng_set_png_buffer(context.get(), png.data(), png.size())) {
        return Refused(error);
    }
    spng_ihdr header{};
    if (const int error = spng_get_ihdr(context.get(), &header)) {
        return Refused(error);
    }
    if (header.color_type != SPNG_COLOR_TYPE_INDEXED) {
        return {PngDecoded::NotIndexed, {}};
    }
    spng_plte palette{};
    if (const int error = spng_get_plte(context.get(), &palette)) {
        return Refused(error);
    }
    ColourTable colours{};
    for (std::uint32_t i = 0; i < palette.n_entries && i < colours.size(); ++i) {
        colours[i] = {palette.entries[i].red, palette.entries[i].green, palette.entries[i].blue};
    }
    if (header.interlace_method != SPNG_INTERLACE_NONE) {
        return DecodeWhole(context.get(), header, colours, sink);
    }
    if (const int error = spng_decode_image(context.get(), nullptr, 0, SPNG_FMT_PNG, SPNG_DECODE_PROGRESSIVE)) {
        return Refused(error);
    }
    if (!sink.Begin(header.width, header.height, colours)) {
        return {PngDecoded::NoRoom, {}};
    }
    std::vector<std::uint8_t> packed(PackedRowBytes(header));
    for (;;) {
        spng_row_info rowInfo{};
        if (const int error = spng_get_row_info(context.get(), &rowInfo)) {
            return Refused(error);
        }
        const int error = spng_decode_row(context.get(), packed.data(), packed.size());
        if (error != 0 && error != SPNG_EOI) {
            return Refused(error);
        }
        PutRow(packed, header.bit_depth, sink.Row(rowInfo.row_num));
        if (error == SPNG_EOI) {
            return {PngDecoded::Done, {}};
        }
    }
}

std::optional<Bytes> EncodeIndexedPng(std::uint32_t width, std::uint32_t height, const ColourTable& colours,
                                      ByteView indexes) {
    const Context context(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!context) {
        return std::nullopt;
    }
    spng_set_option(context.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr header{};
    header.width = width;
    header.height = height;
    header.bit_depth = 8;
    header.color_type = SPNG_COLOR_TYPE_INDEXED;
    spng_plte palette{};
    palette.n_entries = static_cast<std::uint32_t>(colours.size());
    for (std::size_t i = 0; i < colours.size(); ++i) {
        palette.entries[i] = {colours[i].red, colours[i].green, colours[i].blue, 0};
    }
    if (spng_set_ihdr(context.get(), &header) != 0 || spng_set_plte(context.get(), &palette) != 0 ||
        spng_encode_image(context.get(), indexes.data(), indexes.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) != 0) {
        return std::nullopt;
    }
    std::size_t length = 0;
    int error = 0;
    const std::unique_ptr<void, decltype(&std::free)> encoded(spng_get_png_buffer(context.get(), &length, &error),
                                                              &std::free);
    if (!encoded || error != 0) {
        return std::nullopt;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(encoded.get());
    return Bytes(bytes, bytes + length);
}

}  // namespace bmpconv::cli
