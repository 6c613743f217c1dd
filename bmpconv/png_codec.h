// PNG in and out, behind one small interface so that each system can use
// its own decoder: libspng on POSIX systems (png_codec_spng.cpp), the
// Windows Imaging Component on Windows (png_codec_wic.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "bmpconv/picture.h"
#include "core/converter.h"

namespace bmpconv::cli {

using ColourTable = std::array<Rgb, 256>;

// Where a decoder puts an indexed picture. The decoder calls Begin once with
// the size and the colour table (entries past the PNG's palette are black),
// then fills Row(y) for every y from 0 (the top row) down, one 8-bit index a
// pixel, width bytes each.
class IndexedPictureSink {
public:
    virtual ~IndexedPictureSink() = default;
    // False when no room can be had for a picture of this size.
    [[nodiscard]] virtual bool Begin(std::uint32_t width, std::uint32_t height, const ColourTable& colours) = 0;
    [[nodiscard]] virtual std::span<std::uint8_t> Row(std::uint32_t y) = 0;
};

// The outcome of a decode.
enum class PngDecoded {
    Done,
    NotIndexed,  // a valid PNG of another colour type
    Damaged,     // the decoder refused it; the reason says why
    NoRoom,      // the sink's Begin refused the size
};

struct PngDecodeResult {
    PngDecoded outcome = PngDecoded::Damaged;
    std::string reason;  // for Damaged: the decoder's reason in a few words
};

// True when the bytes begin with the PNG signature.
[[nodiscard]] bool LooksLikePng(ByteView bytes);

// Decodes an indexed-colour PNG of bit depth 1, 2, 4 or 8 into the sink.
// tRNS is ignored.
[[nodiscard]] PngDecodeResult DecodeIndexedPng(ByteView png, IndexedPictureSink& sink);

// An 8-bit indexed PNG of the given indexes (width x height, top row first)
// and colour table; nothing when it cannot be encoded.
[[nodiscard]] std::optional<Bytes> EncodeIndexedPng(std::uint32_t width, std::uint32_t height,
                                                    const ColourTable& colours, ByteView indexes);

}  // namespace bmpconv::cli
