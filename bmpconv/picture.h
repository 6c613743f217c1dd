// The one picture model of bmpconv. Every decoder (BMP, PNG, IFF) gives a
// Picture; every output and the preview read one. A picture is indexed
// (a palette and one index a pixel) or, straight from a colour file, in
// colour form (RGBA a pixel), which the palette rules (colour_palette.h)
// turn into the indexed form before any output is made.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "core/buffer.h"
#include "core/converter.h"

namespace bmpconv::cli {

struct Rgb {
    std::uint8_t red = 0, green = 0, blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Up to 256 entries; its size is the palette's length. Entries past it, where
// an output writes 256, are black.
using Palette = std::vector<Rgb>;

struct Picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // The indexed form: `palette` and width x height `indexes`, row 0 at the
    // top. A colour picture has an empty palette and no indexes until the
    // palette rules have made them.
    Palette palette;
    ByteBuffer indexes;
    // The colour form: width x height x 4 bytes, R G B A, row 0 at the top;
    // empty for an indexed picture. Alpha below 128 is transparent.
    ByteBuffer rgba;

    [[nodiscard]] bool IsColour() const { return !rgba.empty(); }
    // False only for a bitmap whose header gives both sizes negative: the
    // dialog programs convert it to an empty data file and its palette, and
    // so does bmpconv. Its width and height are the sizes' magnitudes, which
    // pass and fail the size rules exactly as the negative sizes do.
    [[nodiscard]] bool HasPixels() const { return !indexes.empty() || !rgba.empty(); }
};

// What a decoder read: the picture and how the file stores it, in the words
// `bmpconv info` prints ("PNG indexed 4-bit", "BMP 8-bit RLE8",
// "ILBM ByteRun1 5 planes EHB", "PNG RGBA 8-bit").
struct DecodedPicture {
    Picture picture;
    std::string format;
};

// A decode gives the picture, or the text of the fault without "\r".
using DecodeOutcome = std::variant<DecodedPicture, std::string>;

}  // namespace bmpconv::cli
