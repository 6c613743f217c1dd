// What every decoder's fuzz target checks, whatever the bytes: a decoder
// gives a fault with a text or a well-formed picture; the entry point hands
// the file to that decoder; and the whole conversion of an indexed picture
// gives the reference's bytes for the picture's indexes and palette. A
// small colour picture is indexed by the palette model first; a large one
// (where the model would be slow) must convert or fail for its colours.
//
// Input: byte 0 chooses the layout (planes or tiles, depth, interleaving,
// tile side, palette), the rest is the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "bmpconv/decode_picture.h"
#include "bmpconv/picture_making.h"
#include "bmpconv/pipeline.h"
#include "tests/support/batch_reference.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/palette_model.h"
#include "tests/support/reference.h"

namespace bmpconv::fuzzing {

inline void Require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "broken rule: %s\n", what);
        std::abort();
    }
}

// The dialog programs' layouts: planes (the low bits of the depth asked
// for, as they keep them) or tiles, and a 12- or 24-bit palette.
inline cli::OutputChoice ReadLayoutChoice(std::uint8_t flags) {
    cli::OutputChoice choice;
    choice.kinds = {(flags & 1) != 0 ? cli::OutputKindId::Tiles : cli::OutputKindId::Planes};
    choice.depth = 1 + ((flags >> 1) & 7);
    choice.lowBits = true;
    choice.interleaved = (flags & 16) != 0;
    choice.tileSide = (flags & 16) != 0 ? 8 : 16;
    choice.palette.form = (flags & 32) != 0 ? cli::PaletteForm::Bits24 : cli::PaletteForm::Bits12;
    choice.preview = (flags & 64) != 0;
    return choice;
}

// Colour pictures up to this size are checked against the palette model.
inline constexpr std::int64_t kMostModelledPixels = 4096;

// The indexes and palette the palette rules give a colour picture, by the
// model. The layouts keep the low bits, so every output holds 256 colours.
inline model::Indexed IndexedByTheModel(const cli::Picture& picture, const cli::OutputChoice& choice) {
    std::vector<model::Rgba> pixels;
    for (std::size_t at = 0; at + 4 <= picture.rgba.size(); at += 4) {
        pixels.push_back({picture.rgba[at], picture.rgba[at + 1], picture.rgba[at + 2], picture.rgba[at + 3]});
    }
    const bool tiles = choice.kinds[0] == cli::OutputKindId::Tiles;
    return model::IndexPicture(pixels,
                               choice.palette.form == cli::PaletteForm::Bits12 ? model::Comparison::TopFourBits
                                                                               : model::Comparison::Exact,
                               std::nullopt, 256, tiles ? "tiles hold" : "8 bitplanes hold");
}

// The output whose name ends so, or nothing.
inline const cli::NamedData* OutputEndingIn(const cli::FileOutcome& outcome, std::string_view ending) {
    for (const cli::NamedData& output : outcome.outputs) {
        if (output.name.ends_with(ending)) {
            return &output;
        }
    }
    return nullptr;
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
    const std::int64_t w = picture.width, h = picture.height;
    const bool tiles = choice.kinds[0] == cli::OutputKindId::Tiles;
    const bool ruleHolds = tiles ? (w % choice.tileSide == 0 && h % choice.tileSide == 0) : w % 8 == 0;
    Bytes indexes;
    cli::Palette palette = picture.palette;
    if (picture.IsColour()) {
        if (!ruleHolds) {
            Require(!converted.Converted(), "a colour picture breaking its size rule is refused");
            return 0;
        }
        if (w * h > kMostModelledPixels) {
            Require(converted.Converted() || converted.fault.find(" colours, but ") != std::string::npos,
                    "a colour picture converts or has too many colours");
            return 0;
        }
        const model::Indexed expected = IndexedByTheModel(picture, choice);
        if (!expected.fault.empty()) {
            Require(!converted.Converted() && converted.fault == expected.fault, "too many colours, as the model counts");
            return 0;
        }
        indexes = expected.indexes;
        palette.clear();
        for (const model::Colour& c : expected.palette) palette.push_back({c[0], c[1], c[2]});
    } else {
        indexes = testing::ToBytes(picture.indexes);
    }
    Require(converted.Converted() == ruleHolds, "a picture converts exactly when its size rule holds");
    if (!converted.Converted()) {
        return 0;
    }
    const cli::NamedData* dataFile = OutputEndingIn(converted, tiles ? "_tiles.bin" : "_bitplanes.bin");
    const cli::NamedData* paletteFile = OutputEndingIn(converted, "_palette.bin");
    const bool previewed = OutputEndingIn(converted, "_preview.png") != nullptr;
    Require(dataFile != nullptr && paletteFile != nullptr, "a data file and a palette file");
    if (!picture.HasPixels()) {
        Require(dataFile->data.Produced().empty() && !previewed, "no pixels: an empty data file");
        return 0;
    }
    Bytes wanted;
    if (tiles) {
        wanted = reference::SquareTiles(indexes, w, h, choice.tileSide);
    } else {
        wanted = choice.interleaved ? reference::InterleavedPlanes(indexes, w, h, choice.depth)
                                    : reference::Planes(indexes, w, h, choice.depth);
    }
    Require(testing::ToBytes(dataFile->data.Produced()) == wanted, "the data bytes match the reference");
    Require(testing::ToBytes(paletteFile->data.Produced()) ==
                ReferencePalette(palette, choice.palette.form == cli::PaletteForm::Bits12),
            "the palette bytes match the reference");
    Require(previewed == choice.preview, "a preview exactly when asked for");
    return 0;
}

}  // namespace bmpconv::fuzzing
