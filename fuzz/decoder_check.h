// What every decoder's fuzz target checks, whatever the bytes: a decoder
// gives a fault with a text or a well-formed picture; the entry point hands
// the file to that decoder; and the whole conversion of an indexed picture
// gives the reference's bytes for the picture's indexes and palette (a
// colour picture is a fault of its file until it is indexed).
//
// Input: byte 0 chooses the layout (planes or tiles, depth, interleaving,
// tile side, palette), the rest is the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <variant>

#include "bmpconv/decode_picture.h"
#include "bmpconv/picture_making.h"
#include "bmpconv/pipeline.h"
#include "tests/support/batch_reference.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/reference.h"

namespace bmpconv::fuzzing {

inline void Require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "broken rule: %s\n", what);
        std::abort();
    }
}

inline cli::OutputChoice ReadLayoutChoice(std::uint8_t flags) {
    cli::OutputChoice choice;
    choice.kind = (flags & 1) != 0 ? cli::DataKind::Tiles : cli::DataKind::Planes;
    choice.planeCount = 1 + ((flags >> 1) & 7);
    choice.interleaved = (flags & 16) != 0;
    choice.tileSide = (flags & 16) != 0 ? 8 : 16;
    choice.palette = (flags & 32) != 0 ? PaletteFormat::Bits24 : PaletteFormat::Bits12;
    choice.preview = (flags & 64) != 0;
    return choice;
}

inline void CheckPicture(const cli::DecodedPicture& decoded) {
    const cli::Picture& picture = decoded.picture;
    const std::uint64_t pixels = std::uint64_t{picture.width} * picture.height;
    Require(!decoded.format.empty(), "a decoded picture names its format");
    Require(picture.width > 0 && picture.height > 0, "a picture has a size");
    Require(!picture.HasPixels() || pixels <= cli::kMaxPicturePixels, "a picture's pixels are bounded");
    Require(picture.palette.size() <= 256, "at most 256 palette entries");
    if (!picture.HasPixels()) {
        // Only the dialog programs' bitmap of both sizes negative.
        Require(decoded.format == "BMP 8-bit" && picture.palette.size() == 256, "a picture without pixels is a bitmap");
        return;
    }
    if (picture.IsColour()) {
        Require(picture.rgba.size() == 4 * pixels && picture.indexes.empty() && picture.palette.empty(),
                "the colour form alone, four bytes a pixel");
    } else {
        Require(picture.indexes.size() == pixels && !picture.palette.empty(), "one index a pixel, and a palette");
    }
}

// The palette file the reference makes of the picture's palette, taken as
// a bitmap's colour table (black past its end).
inline Bytes ReferencePalette(const cli::Palette& palette, bool twelveBit) {
    Bytes bitmap(54 + 1024, 0);
    for (std::size_t i = 0; i < palette.size(); ++i) {
        bitmap[54 + 4 * i] = palette[i].blue;
        bitmap[55 + 4 * i] = palette[i].green;
        bitmap[56 + 4 * i] = palette[i].red;
    }
    return reference::Palette(bitmap, twelveBit);
}

// `decode` is the decoder under test; `recognised` says whether the entry
// point sends these bytes to it.
template <typename Decode>
int CheckDecoderInput(const std::uint8_t* data, std::size_t size, Decode decode, bool (*recognised)(ByteView)) {
    if (size < 1) {
        return 0;
    }
    const cli::OutputChoice choice = ReadLayoutChoice(data[0]);
    const ByteView file(data + 1, size - 1);
    const cli::DecodeOutcome outcome = decode(file);
    if (recognised(file)) {
        const cli::DecodeOutcome dispatched = cli::DecodePicture(file);
        Require(dispatched.index() == outcome.index(), "the entry point gives the decoder's outcome");
    }
    const cli::FileOutcome converted = cli::ConvertSource(testing::ToBuffer(file), "fuzz", choice);
    if (const auto* fault = std::get_if<std::string>(&outcome)) {
        Require(!fault->empty(), "a fault has a text");
        if (recognised(file)) {
            Require(!converted.Converted() && converted.fault == *fault, "a decoder's fault is the file's fault");
        }
        return 0;
    }
    const cli::DecodedPicture& decoded = std::get<cli::DecodedPicture>(outcome);
    CheckPicture(decoded);
    if (!recognised(file)) {
        return 0;
    }
    const cli::Picture& picture = decoded.picture;
    if (picture.IsColour()) {
        Require(!converted.Converted(), "a colour picture is not converted before it is indexed");
        return 0;
    }
    const std::int64_t w = picture.width, h = picture.height;
    const bool tiles = choice.kind == cli::DataKind::Tiles;
    const bool ruleHolds = tiles ? (w % choice.tileSide == 0 && h % choice.tileSide == 0) : w % 8 == 0;
    Require(converted.Converted() == ruleHolds, "an indexed picture converts exactly when its size rule holds");
    if (!converted.Converted()) {
        return 0;
    }
    if (!picture.HasPixels()) {
        Require(converted.data.Produced().empty() && !converted.preview, "no pixels: an empty data file");
        return 0;
    }
    const Bytes indexes = testing::ToBytes(picture.indexes);
    Bytes wanted;
    if (tiles) {
        wanted = reference::SquareTiles(indexes, w, h, choice.tileSide);
    } else {
        wanted = choice.interleaved ? reference::InterleavedPlanes(indexes, w, h, choice.planeCount)
                                    : reference::Planes(indexes, w, h, choice.planeCount);
    }
    Require(testing::ToBytes(converted.data.Produced()) == wanted, "the data bytes match the reference");
    Require(*converted.palette == ReferencePalette(picture.palette, choice.palette == PaletteFormat::Bits12),
            "the palette bytes match the reference");
    Require(converted.preview.has_value() == choice.preview, "a preview exactly when asked for");
    return 0;
}

}  // namespace bmpconv::fuzzing
