// PNG through libspng, which checks every chunk's length and CRC and bounds
// what a file may make it allocate.
#include <spng.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "bmpconv/picture_making.h"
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

std::string Refused(int error) { return std::string(kDamagedPngPrefix) + spng_strerror(error); }

// Decodes every row (every pass's rows, for an interlaced picture) with
// `rowAt(y)` giving the whole row y of the output, which the decoder fills
// with the pixels of the row's current pass.
template <typename RowAt>
std::optional<std::string> DecodeRows(spng_ctx* context, spng_format format, int flags, std::size_t rowLength,
                                      RowAt rowAt) {
    if (const int error = spng_decode_image(context, nullptr, 0, format, SPNG_DECODE_PROGRESSIVE | flags)) {
        return Refused(error);
    }
    for (;;) {
        spng_row_info rowInfo{};
        if (const int error = spng_get_row_info(context, &rowInfo)) {
            return Refused(error);
        }
        const int error = spng_decode_row(context, rowAt(rowInfo.row_num), rowLength);
        if (error == SPNG_EOI) {
            return std::nullopt;
        }
        if (error != 0) {
            return Refused(error);
        }
    }
}

DecodeOutcome DecodeIndexes(spng_ctx* context, const PngHeader& header, DecodedPicture decoded) {
    Picture& picture = decoded.picture;
    if (header.colour == PngColour::Indexed) {
        spng_plte palette{};
        if (const int error = spng_get_plte(context, &palette)) {
            return Refused(error);
        }
        for (std::uint32_t i = 0; i < palette.n_entries && i < 256; ++i) {
            picture.palette.push_back({palette.entries[i].red, palette.entries[i].green, palette.entries[i].blue});
        }
    } else {
        picture.palette = GreyRamp(header.bitDepth);
    }
    if (!MakeIndexes(picture, header.width, header.height)) {
        return NoMemoryText();
    }
    const std::size_t width = header.width;
    std::uint8_t* indexes = picture.indexes.data();
    if (header.bitDepth == 8) {
        auto fault = DecodeRows(context, SPNG_FMT_PNG, 0, width, [&](std::uint32_t y) { return indexes + y * width; });
        if (fault) return *fault;
        return decoded;
    }
    const auto packedBytes = static_cast<std::size_t>(PackedRowBytes(width, header.bitDepth));
    if (!header.interlaced) {
        std::vector<std::uint8_t> packed(packedBytes);
        std::uint32_t pending = 0;
        bool rowPending = false;
        // Each row is spread to its indexes once the next row is asked for
        // (or the picture ends).
        auto fault = DecodeRows(context, SPNG_FMT_PNG, 0, packedBytes, [&](std::uint32_t y) {
            if (rowPending) {
                UnpackRow(packed, header.bitDepth, std::span<std::uint8_t>(indexes + pending * width, width));
            }
            pending = y;
            rowPending = true;
            return packed.data();
        });
        if (fault) return *fault;
        UnpackRow(packed, header.bitDepth, std::span<std::uint8_t>(indexes + pending * width, width));
        return decoded;
    }
    // Passes fill rows in turn, so the packed rows are kept until the end.
    std::optional<ByteBuffer> packed =
        MakeZeroedBuffer(static_cast<std::int64_t>(packedBytes * std::size_t{header.height}));
    if (!packed) {
        return NoMemoryText();
    }
    auto fault = DecodeRows(context, SPNG_FMT_PNG, 0, packedBytes,
                            [&](std::uint32_t y) { return packed->data() + y * packedBytes; });
    if (fault) return *fault;
    for (std::size_t y = 0; y < header.height; ++y) {
        UnpackRow(ByteView(*packed).subspan(y * packedBytes, packedBytes), header.bitDepth,
                  std::span<std::uint8_t>(indexes + y * width, width));
    }
    return decoded;
}

DecodeOutcome DecodeColour(spng_ctx* context, const PngHeader& header, DecodedPicture decoded) {
    Picture& picture = decoded.picture;
    if (!MakeColourForm(picture, header.width, header.height)) {
        return NoMemoryText();
    }
    const std::size_t rowLength = std::size_t{header.width} * 4;
    std::uint8_t* rgba = picture.rgba.data();
    // RGBA8 takes 16-bit samples' high bytes; SPNG_DECODE_TRNS turns a
    // colour key into alpha 0.
    auto fault = DecodeRows(context, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS, rowLength,
                            [&](std::uint32_t y) { return rgba + y * rowLength; });
    if (fault) return *fault;
    return decoded;
}

}  // namespace

DecodeOutcome DecodePng(ByteView png) {
    // The header is read here first, as on every system, so that a file
    // without one has the same text everywhere.
    if (!ReadPngHeader(png)) {
        return std::string(kNoPngHeader);
    }
    const Context context(spng_ctx_new(0));
    if (!context) {
        return NoMemoryText();
    }
    spng_set_chunk_limits(context.get(), kChunkLimit, kChunkLimit);
    // Ancillary chunks are not needed, so a bad CRC in one is no reason to
    // stop; a critical chunk's CRC must hold.
    spng_set_crc_action(context.get(), SPNG_CRC_ERROR, SPNG_CRC_DISCARD);
    if (const int error = spng_set_png_buffer(context.get(), png.data(), png.size())) {
        return Refused(error);
    }
    spng_ihdr ihdr{};
    if (const int error = spng_get_ihdr(context.get(), &ihdr)) {
        return Refused(error);
    }
    const PngHeader header{ihdr.width, ihdr.height, ihdr.bit_depth, static_cast<PngColour>(ihdr.color_type),
                           ihdr.interlace_method != SPNG_INTERLACE_NONE};
    if (auto fault = CheckPngSize(png, header)) {
        return *fault;
    }
    DecodedPicture decoded{{}, PngFormatName(header)};
    return IsIndexedPng(header) ? DecodeIndexes(context.get(), header, std::move(decoded))
                                : DecodeColour(context.get(), header, std::move(decoded));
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
