// The decoders against pictures written by real tools (ImageMagick, Pillow,
// netpbm; see tests/data/decoders/README.md), against hand-made files for
// what those tools do not write, and against tables of bad files. Each
// decoded picture is checked against an independent model: the tools' own
// source picture, or the pixels the test wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "bmpconv/decode_picture.h"
#include "bmpconv/iff_decoder.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/picture_files.h"
#include "tests/support/png_fixture.h"

namespace bmpconv::testing {
namespace {

using cli::DecodedPicture;
using cli::Picture;

// BMPCONV_DECODER_DATA_DIR is a macro that has to expand to a string, since std::string is built
// from it before the "/" is joined on. The tests therefore do not depend on the directory they are
// run from.
std::string DataPath(const std::string& name) { return std::string(BMPCONV_DECODER_DATA_DIR) + "/" + name; }

// The ".pam" is added here, so the model names in the tables below stand without an extension
// while the fixture names carry theirs.
ModelPicture ReadModel(const std::string& name) { return ReadModelPicture(DataPath(name + ".pam")); }

// RGBA a pixel, as the picture shows it: the palette entry (black past the
// palette's end) or the colour form.
Bytes ColoursOf(const Picture& picture) {
    // A colour picture already holds four bytes a pixel and goes out unchanged, alpha included. An
    // indexed one has no alpha of its own, so the loop below writes 0xFF for it.
    if (picture.IsColour()) {
        return ToBytes(picture.rgba);
    }
    Bytes rgba;
    for (const std::uint8_t index : picture.indexes) {
        // The size check keeps a pixel value past a short palette from reading outside it. With
        // three entries, index 7 gives Rgb{}, which is black, and the picture still has its full
        // number of pixels to compare.
        const cli::Rgb colour = index < picture.palette.size() ? picture.palette[index] : cli::Rgb{};
        rgba.insert(rgba.end(), {colour.red, colour.green, colour.blue, 0xFF});
    }
    return rgba;
}

// Pixels that differ, alpha always and colour where the model is not fully
// transparent (the colour of an invisible pixel is the tool's choice).
std::size_t PixelsDiffering(const Bytes& got, const Bytes& model) {
    // Different sizes mean at least one of them is not zero, so the sum is not zero and a caller
    // expecting 0 fails. Returning here also keeps the loop, which runs over the model's length,
    // from reading past the end of got.
    if (got.size() != model.size()) return got.size() + model.size();
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < model.size(); i += 4) {
        const bool visible = model[i + 3] != 0;
        // The whole condition is one bool, so a pixel adds 1 at most, even if its alpha and its
        // colours both differ. An alpha mismatch counts on its own, whatever the model's
        // visibility.
        wrong += got[i + 3] != model[i + 3] ||
                 (visible && !std::equal(model.begin() + static_cast<std::ptrdiff_t>(i),
                                         model.begin() + static_cast<std::ptrdiff_t>(i + 3),
                                         got.begin() + static_cast<std::ptrdiff_t>(i)));
    }
    return wrong;
}

// Decodes a file that is expected to be good. A refusal is recorded with ADD_FAILURE, because the
// fatal gtest macros cannot be used in a function that returns a value. The caller then goes on
// with an empty picture, so its own checks usually fail as well; the "refused" line holds the
// cause.
DecodedPicture MustDecode(const Bytes& file) {
    cli::DecodeOutcome outcome = cli::DecodePicture(file);
    if (const auto* fault = std::get_if<std::string>(&outcome)) {
        ADD_FAILURE() << "refused: " << *fault;
        return {};
    }
    // The variant is a local about to be destroyed, so the picture is moved out of it rather than
    // copied.
    return std::move(std::get<DecodedPicture>(outcome));
}

// The counterpart of MustDecode for files that should be refused. A file that decodes after all
// gives "(decoded)", so the comparison in the caller fails and shows what happened, with no
// exception from a wrong std::get.
std::string FaultOf(const Bytes& file) {
    const cli::DecodeOutcome outcome = cli::DecodePicture(file);
    const auto* fault = std::get_if<std::string>(&outcome);
    return fault != nullptr ? *fault : "(decoded)";
}

// --- pictures written by real tools --------------------------------------

struct ToolFixture {
    // One row of the table: a file in the data directory, the model it must look like, the exact
    // format text, and whether the picture must come back as indexes with a palette (true) or as
    // RGBA (false).
    const char* file;
    const char* model;
    const char* format;
    bool indexed;
};

TEST(RealTools, EveryFixtureShowsItsModel) {
    // Several files share a model, so the same picture has to come out of different formats:
    // "twelve" backs BMP, PNG and ILBM files. Grey PNGs of 1 and 4 bits are expected as indexes
    // but 8-bit grey in the colour form, and the 16-bit PNGs are held against the same models as
    // the 8-bit ones.
    const std::vector<ToolFixture> fixtures = {
        {"im_1bit.bmp", "two", "BMP 1-bit", true},
        {"im_4bit.bmp", "twelve", "BMP 4-bit", true},
        {"im_rle8.bmp", "many", "BMP 8-bit RLE8", true},
        {"im_os2.bmp", "many", "BMP OS/2 8-bit", true},
        {"im_24bit.bmp", "rgb", "BMP 24-bit", false},
        {"im_32bit_alpha.bmp", "rgba", "BMP 32-bit bit fields", false},
        {"im_rgb565.bmp", "rgb565", "BMP 16-bit bit fields", false},
        {"pil_1bit.bmp", "two", "BMP 1-bit", true},
        {"pil_8bit.bmp", "twelve", "BMP 8-bit", true},
        {"pil_24bit.bmp", "rgb", "BMP 24-bit", false},
        {"im_grey1.png", "two", "PNG grey 1-bit", true},
        {"im_grey4.png", "grey", "PNG grey 4-bit", true},
        {"im_indexed4_interlaced.png", "twelve", "PNG indexed 4-bit interlaced", true},
        {"pil_indexed8.png", "twelve", "PNG indexed 8-bit", true},
        {"pil_grey8.png", "grey", "PNG grey 8-bit", false},
        {"pil_grey_alpha8.png", "grey", "PNG grey+alpha 8-bit", false},
        {"pil_rgb8.png", "rgb", "PNG RGB 8-bit", false},
        {"pil_rgba8.png", "rgba", "PNG RGBA 8-bit", false},
        {"im_rgba8_interlaced.png", "rgba", "PNG RGBA 8-bit interlaced", false},
        {"im_rgb16.png", "rgb", "PNG RGB 16-bit", false},
        {"im_rgba16.png", "rgba", "PNG RGBA 16-bit", false},
        {"nb_1plane.iff", "two", "ILBM ByteRun1 1 plane", true},
        {"nb_4planes_byterun1.iff", "twelve", "ILBM ByteRun1 4 planes", true},
        {"nb_4planes_none.iff", "twelve", "ILBM 4 planes", true},
        {"nb_7planes.iff", "many", "ILBM ByteRun1 7 planes", true},
    };
    for (const ToolFixture& fixture : fixtures) {
        SCOPED_TRACE(fixture.file);
        const ModelPicture model = ReadModel(fixture.model);
        // A model that was not read in full stops the test here, before it can be blamed on the
        // decoder. The braces widen the width first, so the product is worked out in std::size_t.
        ASSERT_EQ(model.rgba.size(), std::size_t{model.width} * model.height * 4) << "model " << fixture.model;
        const DecodedPicture decoded = MustDecode(ReadFileBytes(DataPath(fixture.file)));
        EXPECT_EQ(decoded.format, fixture.format);
        EXPECT_EQ(decoded.picture.width, model.width);
        EXPECT_EQ(decoded.picture.height, model.height);
        EXPECT_EQ(decoded.picture.IsColour(), !fixture.indexed);
        // Both sides are compared as RGBA, so the order of the palette a tool wrote does not
        // matter, just the colours it shows.
        EXPECT_EQ(PixelsDiffering(ColoursOf(decoded.picture), model.rgba), 0U);
    }
}

TEST(RealTools, AColourKeyMakesItsPixelsTransparent) {
    ModelPicture model = ReadModel("rgb");
    // The fixture's key is the colour of pixel (3, 1).
    const std::size_t keyAt = (1 * model.width + 3) * 4;
    // The offset is row 1, column 3, at four bytes a pixel. The three colour bytes are copied out,
    // so the key stands apart from the model that the loop below changes.
    const Bytes key(model.rgba.begin() + static_cast<std::ptrdiff_t>(keyAt),
                    model.rgba.begin() + static_cast<std::ptrdiff_t>(keyAt + 3));
    std::size_t keyed = 0;
    for (std::size_t i = 0; i < model.rgba.size(); i += 4) {
        // Each pixel of the key's colour is made transparent, not just the one at (3, 1), as a PNG
        // colour key works by value. PixelsDiffering then leaves the colours of these pixels alone
        // and checks their alpha.
        if (std::equal(key.begin(), key.end(), model.rgba.begin() + static_cast<std::ptrdiff_t>(i))) {
            model.rgba[i + 3] = 0;
            ++keyed;
        }
    }
    ASSERT_GE(keyed, 1U);
    const DecodedPicture decoded = MustDecode(ReadFileBytes(DataPath("pil_rgb8_key.png")));
    EXPECT_EQ(PixelsDiffering(ColoursOf(decoded.picture), model.rgba), 0U);
}

TEST(RealTools, HamAndDeepPicturesHaveTheirOwnTexts) {
    // The fault has to equal the decoder's own constant, so a general "damaged" text would fail
    // here even though the file was still refused.
    EXPECT_EQ(FaultOf(ReadFileBytes(DataPath("nb_ham6.iff"))), cli::kHamRefused);
    EXPECT_EQ(FaultOf(ReadFileBytes(DataPath("nb_deep.iff"))), cli::kDeepRefused);
}

// --- hand-made BMP ---------------------------------------------------------

Bytes Bgr0Table(const std::vector<cli::Rgb>& colours) {
    Bytes table;
    for (const cli::Rgb& c : colours) table.insert(table.end(), {c.blue, c.green, c.red, 0});
    return table;
}

// A file to build and the picture it must give. The file's pixels are in stored order, bottom row
// first unless the height is negative, while the expected indexes and rgba list the top row first.
struct BmpCase {
    const char* name;
    BmpFile file;
    const char* format;
    // Expected: indexes with a palette, or the colour form.
    Bytes indexes;
    cli::Palette palette;
    Bytes rgba;
};

TEST(HandMadeBmp, EachKindAsItsHeaderSays) {
    const cli::Palette three = {{1, 2, 3}, {40, 50, 60}, {70, 80, 90}};
    const cli::Palette two = {{0x30, 0x20, 0x10}, {0xA0, 0xB0, 0xC0}};
    Bytes os2Table;  // three bytes an entry
    // Same order as Bgr0Table but without the fourth byte. A four-byte table here would shift each
    // entry after the first.
    for (const cli::Rgb& c : two) os2Table.insert(os2Table.end(), {c.blue, c.green, c.red});
    // Two of the cases worked through. In Rle4 the run {5, 0x12} gives 1 2 1 2 1 for the bottom
    // row, then three absolute nibbles 3 4 5 and the run 6 7 make the top one. In
    // Bits16BitFields565 each field is widened so that its largest value becomes 255: red 16 of 31
    // gives 0x84, green 32 of 63 gives 0x82.
    const std::vector<BmpCase> cases = {
        // 6 x 4, bottom row stored first: a run, absolute pixels (padded),
        // end of row, a run, a delta of 3 right and 1 up, a run, the end.
        {"Rle8WithDeltaEndOfRowAndEnd",
         {.width = 6, .height = 4, .compression = 1, .coloursUsed = 3, .table = Bgr0Table(three),
          .pixels = {3, 1, 0, 3, 2, 3, 4, 0, 0, 0, 2, 5, 0, 2, 3, 1, 1, 1, 0, 1}},
         "BMP 8-bit RLE8",
         {0, 0, 0, 0, 0, 0, /**/ 0, 0, 0, 0, 0, 1, /**/ 5, 5, 0, 0, 0, 0, /**/ 1, 1, 1, 2, 3, 4},
         three, {}},
        // Runs past the end of the row (into its padding) are cut there.
        {"Rle8RunsPastTheRowCut",
         {.width = 3, .height = 2, .compression = 1, .coloursUsed = 3, .table = Bgr0Table(three),
          .pixels = {4, 1, 0, 0, 0, 4, 2, 0, 1, 2, 0, 1}},
         "BMP 8-bit RLE8", {2, 0, 1, /**/ 1, 1, 1}, three, {}},
        // 5 x 2: a run of alternating nibbles; absolute nibbles, then a run.
        {"Rle4",
         {.width = 5, .height = 2, .bits = 4, .compression = 2, .coloursUsed = 3, .table = Bgr0Table(three),
          .pixels = {5, 0x12, 0, 0, 0, 3, 0x34, 0x50, 2, 0x67, 0, 1}},
         "BMP 4-bit RLE4", {3, 4, 5, 6, 7, /**/ 1, 2, 1, 2, 1}, three, {}},
        {"TopDown4Bit",
         {.width = 3, .height = -2, .bits = 4, .coloursUsed = 3, .table = Bgr0Table(three),
          .pixels = {0x12, 0x00, 0, 0, 0x21, 0x10, 0, 0}},
         "BMP 4-bit top-down", {1, 2, 0, /**/ 2, 1, 1}, three, {}},
        // Rows of 4 bytes; the header's count of colours is all there is.
        {"TopDown8BitWithAShortPalette",
         {.width = 3, .height = -2, .coloursUsed = 3, .table = Bgr0Table(three),
          .pixels = {2, 1, 0, 0, 0, 7, 2, 0}},
         "BMP 8-bit top-down", {2, 1, 0, /**/ 0, 7, 2}, three, {}},
        {"Os2Version1OneBit",
         {.headerSize = 12, .width = 10, .height = 2, .bits = 1, .table = os2Table,
          .pixels = {0b01000000, 0b01000000, 0, 0, 0b10110000, 0b10000000, 0, 0}},
         "BMP OS/2 1-bit", {1, 0, 1, 1, 0, 0, 0, 0, 1, 0, /**/ 0, 1, 0, 0, 0, 0, 0, 0, 0, 1}, two, {}},
        {"Os2Version2Rle8",
         {.headerSize = 64, .width = 2, .height = 1, .compression = 1, .coloursUsed = 2, .table = Bgr0Table(two),
          .pixels = {2, 1, 0, 1}},
         "BMP OS/2 8-bit RLE8", {1, 1}, two, {}},
        // 5-5-5: 0x7FFF white, 0x0421 each field 1 (widened to 8).
        {"Bits16Rgb555",
         {.width = 2, .height = 1, .bits = 16, .pixels = {0xFF, 0x7F, 0x21, 0x04}},
         "BMP 16-bit", {}, {}, {255, 255, 255, 255, 8, 8, 8, 255}},
        // 5-6-5: 0x8410 is red 16, green 32, blue 16.
        {"Bits16BitFields565",
         {.width = 2, .height = 1, .bits = 16, .compression = 3, .masks = {0xF800, 0x07E0, 0x001F},
          .pixels = {0x10, 0x84, 0x1F, 0xF8}},
         "BMP 16-bit bit fields", {}, {}, {0x84, 0x82, 0x84, 255, 0xFF, 0, 0xFF, 255}},
        {"Os2Version1Bits24",
         {.headerSize = 12, .width = 1, .height = 1, .bits = 24, .pixels = {1, 2, 3, 0}},
         "BMP OS/2 24-bit", {}, {}, {3, 2, 1, 255}},
        {"Os2Version2Bits24",
         {.headerSize = 64, .width = 1, .height = 1, .bits = 24, .pixels = {1, 2, 3, 0}},
         "BMP OS/2 24-bit", {}, {}, {3, 2, 1, 255}},
        {"Bits24TopDown",
         {.width = 1, .height = -2, .bits = 24, .pixels = {1, 2, 3, 0, 4, 5, 6, 0}},
         "BMP 24-bit top-down", {}, {}, {3, 2, 1, 255, 6, 5, 4, 255}},
        {"Bits32FourthByteIsNoAlpha",
         {.width = 1, .height = 1, .bits = 32, .pixels = {0x10, 0x20, 0x30, 0x00}},
         "BMP 32-bit", {}, {}, {0x30, 0x20, 0x10, 255}},
        {"Bits32BitFieldsWithoutAnAlphaMask",
         {.width = 1, .height = 1, .bits = 32, .compression = 3, .masks = {0xFF0000, 0xFF00, 0xFF},
          .pixels = {0x10, 0x20, 0x30, 0x00}},
         "BMP 32-bit bit fields", {}, {}, {0x30, 0x20, 0x10, 255}},
        {"Bits32V4AlphaMask",
         {.headerSize = 108, .width = 2, .height = 1, .bits = 32, .compression = 3,
          .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, .pixels = {0x10, 0x20, 0x30, 0x40, 1, 2, 3, 0}},
         "BMP 32-bit bit fields", {}, {}, {0x30, 0x20, 0x10, 0x40, 3, 2, 1, 0}},
    };
    for (const BmpCase& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedPicture decoded = MustDecode(BuildBmp(c.file));
        EXPECT_EQ(decoded.format, c.format);
        EXPECT_EQ(decoded.picture.width, static_cast<std::uint32_t>(c.file.width));
        // A top-down BMP is marked by a negative height, as in TopDown4Bit with -2, but the
        // decoded picture reports the plain number of rows.
        EXPECT_EQ(decoded.picture.height, static_cast<std::uint32_t>(std::abs(c.file.height)));
        // All three forms are compared in each case, so the unused ones must be empty: an indexed
        // picture carries no rgba, and a colour picture has neither indexes nor palette.
        EXPECT_EQ(ToBytes(decoded.picture.indexes), c.indexes);
        EXPECT_EQ(decoded.picture.palette, c.palette);
        EXPECT_EQ(ToBytes(decoded.picture.rgba), c.rgba);
    }
}

TEST(HandMadeBmp, TheDialogProgramsBitmapsKeepTheirWholeColourTable) {
    // Entries past the header's count and bytes past the end of the file
    // are read as the dialog programs read them.
    BitmapSpec spec{.width = 8, .height = 2};
    Bytes file = BuildBitmap(spec);
    // Offset 46 is 32 bytes into the info header, which follows the 14-byte file header. The count
    // now says 2 while the file still holds its whole table.
    PutU32(file, 46, 2);  // biClrUsed
    const DecodedPicture decoded = MustDecode(file);
    EXPECT_EQ(decoded.format, "BMP 8-bit");
    // All 256 entries must survive the count of 2, whereas TopDown8BitWithAShortPalette above
    // keeps just the three its header counts. The assertion is fatal because entry 200 is read
    // next.
    ASSERT_EQ(decoded.picture.palette.size(), 256U);
    // The builder's table: entry i is blue i, green 255 - i, red i ^ 0x5A.
    EXPECT_EQ(decoded.picture.palette[200], (cli::Rgb{200 ^ 0x5A, 55, 200}));
    EXPECT_EQ(ToBytes(decoded.picture.indexes), TopDownPixelsOf(spec));
}

// --- hand-made IFF ---------------------------------------------------------

Bytes Ramp(std::size_t count, std::uint8_t seed) {
    Bytes bytes;
    for (std::size_t i = 0; i < count; ++i) bytes.push_back(static_cast<std::uint8_t>(i * seed + 7));
    return bytes;
}

// Pixel indexes below levels. The i / 5 term shifts the pattern after each five pixels, so it does
// not simply repeat: with 2 levels it starts 0 1 0 1 0 0 1 0 1 0. Levels must be from 1 to 256,
// since zero would divide by zero and more would not fit the byte.
std::vector<std::uint8_t> Indexes(std::size_t count, unsigned levels) {
    std::vector<std::uint8_t> indexes;
    for (std::size_t i = 0; i < count; ++i) indexes.push_back(static_cast<std::uint8_t>((i * 7 + i / 5) % levels));
    return indexes;
}

// The palette a decoder should make of a colour map, with exactly the given number of entries.
// Colours past that number are dropped, and entries the map does not reach stay black. A 9-byte
// map with 16 entries fills 0 to 2 and leaves 13 black.
cli::Palette PaletteOf(const Bytes& colourMap, std::size_t entries) {
    cli::Palette palette(entries);
    for (std::size_t i = 0; i < entries && 3 * i + 2 < colourMap.size(); ++i) {
        palette[i] = {colourMap[3 * i], colourMap[3 * i + 1], colourMap[3 * i + 2]};
    }
    return palette;
}

TEST(HandMadeIff, ExtraHalfBriteHalvesTheFirst32WhateverTheColourMapHolds) {
    Bytes colourMap = Ramp(3 * 32, 5);
    // The map's upper 32 colours are filled with 0xEE, which is not half of the matching lower
    // ones, so a decoder that took them from the file would be caught.
    colourMap.insert(colourMap.end(), 3 * 32, 0xEE);
    const IffFile file{.width = 20, .height = 3, .planes = 6, .compression = 1, .colourMap = colourMap,
                       .viewModes = 0x80, .topDownIndexes = Indexes(60, 64)};
    const DecodedPicture decoded = MustDecode(BuildIff(file));
    EXPECT_EQ(decoded.format, "ILBM ByteRun1 6 planes EHB");
    // PaletteOf first takes all 64 colours from the map, then the loop replaces the upper half.
    // Entry 0 is {7, 12, 17}, so entry 32 must be {3, 6, 8}: each part is shifted right by one and
    // the lost bit is dropped.
    cli::Palette expected = PaletteOf(colourMap, 64);
    for (std::size_t i = 0; i < 32; ++i) {
        expected[32 + i] = {static_cast<std::uint8_t>(expected[i].red >> 1),
                            static_cast<std::uint8_t>(expected[i].green >> 1),
                            static_cast<std::uint8_t>(expected[i].blue >> 1)};
    }
    EXPECT_EQ(decoded.picture.palette, expected);
    EXPECT_EQ(ToBytes(decoded.picture.indexes), file.topDownIndexes);
}

TEST(HandMadeIff, EachLayoutGivesItsIndexes) {
    const Bytes shortMap = Ramp(9, 3);  // three colours, and odd: padded
    const Bytes fullMap = Ramp(3 * 256, 11);
    // There is no field for the expected indexes, because the file's own topDownIndexes are what
    // must come back whatever the layout. The palette is expected at its full size, two to the
    // power of the planes, even where the map is shorter.
    struct Case {
        const char* name;
        IffFile file;
        const char* format;
        cli::Palette palette;
    };
    // The widths are chosen for the row padding: ILBM plane rows fill whole 16-bit words, so 17
    // pixels take 4 bytes and 33 take 6. ExtraHalfBriteNeedsSixPlanes sets the same view mode as
    // the EHB test, but with 5 planes it must give a plain palette of 32.
    const std::vector<Case> cases = {
        {"ShortColourMapIsBlackPastItsEnd",
         {.width = 17, .height = 2, .planes = 4, .colourMap = shortMap, .topDownIndexes = Indexes(34, 16)},
         "ILBM 4 planes", PaletteOf(shortMap, 16)},
        {"MaskPlaneSkipped",
         {.width = 33, .height = 3, .planes = 3, .masking = 1, .compression = 1, .colourMap = shortMap,
          .topDownIndexes = Indexes(99, 8)},
         "ILBM ByteRun1 3 planes", PaletteOf(shortMap, 8)},
        {"TransparentColourMaskingKeepsTheIndexes",
         {.width = 8, .height = 2, .planes = 2, .masking = 2, .colourMap = shortMap, .topDownIndexes = Indexes(16, 4)},
         "ILBM 2 planes", PaletteOf(shortMap, 4)},
        {"OtherChunksOfOddLengthSkipped",
         {.width = 16, .height = 2, .planes = 5, .compression = 1, .colourMap = shortMap,
          .otherChunks = {{"ANNO", {'h', 'i', '!'}}, {"DPI ", {0, 72, 0, 72}}}, .topDownIndexes = Indexes(32, 32)},
         "ILBM ByteRun1 5 planes", PaletteOf(shortMap, 32)},
        {"EightPlanes",
         {.width = 24, .height = 2, .planes = 8, .compression = 1, .colourMap = fullMap,
          .topDownIndexes = Indexes(48, 256)},
         "ILBM ByteRun1 8 planes", PaletteOf(fullMap, 256)},
        {"ExtraHalfBriteNeedsSixPlanes",
         {.width = 16, .height = 1, .planes = 5, .colourMap = shortMap, .viewModes = 0x80,
          .topDownIndexes = Indexes(16, 32)},
         "ILBM 5 planes", PaletteOf(shortMap, 32)},
        {"ChunkyOddWidthRowsPadded",
         {.chunky = true, .width = 5, .height = 3, .planes = 8, .compression = 1, .colourMap = fullMap,
          .topDownIndexes = Indexes(15, 256)},
         "PBM ByteRun1", PaletteOf(fullMap, 256)},
        {"ChunkyUncompressed",
         {.chunky = true, .width = 4, .height = 2, .planes = 8, .colourMap = shortMap,
          .topDownIndexes = Indexes(8, 256)},
         "PBM", PaletteOf(shortMap, 256)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedPicture decoded = MustDecode(BuildIff(c.file));
        EXPECT_EQ(decoded.format, c.format);
        EXPECT_EQ(decoded.picture.width, c.file.width);
        EXPECT_EQ(decoded.picture.height, c.file.height);
        EXPECT_EQ(decoded.picture.palette, c.palette);
        EXPECT_EQ(ToBytes(decoded.picture.indexes), c.file.topDownIndexes);
    }
}

TEST(IffPalette, AColourMapAloneOrAPicturesColourMap) {
    // ppmtoilbm -cmaponly: BMHD and CMAP, no BODY, the model's 12 colours in its own order.
    const std::variant<cli::Palette, std::string> fromTool = cli::ReadIffPalette(ReadFileBytes(DataPath("nb_cmaponly.iff")));
    // The message is evaluated just when the assertion fails, and then the variant holds the
    // string, so the std::get in it does not throw.
    ASSERT_TRUE(std::holds_alternative<cli::Palette>(fromTool)) << std::get<std::string>(fromTool);
    const ModelPicture model = ReadModel("twelve");
    std::vector<cli::Rgb> modelColours, mapColours = std::get<cli::Palette>(fromTool);
    for (std::size_t i = 0; i < model.rgba.size(); i += 4) {
        const cli::Rgb colour{model.rgba[i], model.rgba[i + 1], model.rgba[i + 2]};
        // Collects each colour once, in the order the pixels show them. The search through the
        // list is linear, which is no cost at a dozen colours.
        if (std::find(modelColours.begin(), modelColours.end(), colour) == modelColours.end()) modelColours.push_back(colour);
    }
    // An order by red, then green, then blue. It has no meaning beyond putting both lists in the
    // same sequence, so that they can be compared whatever order the tool chose.
    const auto byValue = [](const cli::Rgb& a, const cli::Rgb& b) {
        return std::tie(a.red, a.green, a.blue) < std::tie(b.red, b.green, b.blue);
    };
    std::sort(modelColours.begin(), modelColours.end(), byValue);
    std::sort(mapColours.begin(), mapColours.end(), byValue);
    // The lists are compared as a whole, so a colour repeated in the map, or padding entries after
    // the real ones, would fail here as well as a wrong colour.
    EXPECT_EQ(mapColours, modelColours);

    // 32 colours from the ramp and 40 of filler make 72, while 6 planes can show 64. The palette
    // must be cut to 64, and its upper half must come from the lower one and not from the filler.
    Bytes colourMap = Ramp(3 * 32, 5);
    colourMap.insert(colourMap.end(), 3 * 40, 0xEE);  // more than 6 planes hold
    const Bytes halfBrite = BuildIff({.width = 8, .height = 1, .planes = 6, .colourMap = colourMap, .viewModes = 0x80,
                                      .topDownIndexes = Indexes(8, 64)});
    const std::variant<cli::Palette, std::string> palette = cli::ReadIffPalette(halfBrite);
    ASSERT_TRUE(std::holds_alternative<cli::Palette>(palette));
    const cli::Palette& entries = std::get<cli::Palette>(palette);
    ASSERT_EQ(entries.size(), 64U);
    // Entry 5 starts at byte 15 of the map, which the ramp makes 82, 87, 92. Entry 37 is 32
    // further on and must be its half: 41, 43, 46.
    EXPECT_EQ(entries[5], (cli::Rgb{colourMap[15], colourMap[16], colourMap[17]}));
    EXPECT_EQ(entries[37], (cli::Rgb{static_cast<std::uint8_t>(colourMap[15] >> 1),
                                     static_cast<std::uint8_t>(colourMap[16] >> 1),
                                     static_cast<std::uint8_t>(colourMap[17] >> 1)}));
    // This file is built without a colour map, so the result must be the fault text. If a palette
    // came back, std::get would throw and gtest would report the test as failed.
    EXPECT_EQ(std::get<std::string>(cli::ReadIffPalette(BuildIff({.width = 8, .height = 1, .planes = 1,
                                                                    .topDownIndexes = Indexes(8, 2)}))),
              "damaged ILBM: no CMAP chunk");
}

// --- hand-made PNG ---------------------------------------------------------

Bytes Samples16(const std::vector<std::uint16_t>& values) {
    Bytes bytes;
    for (const std::uint16_t v : values) bytes.insert(bytes.end(), {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
    return bytes;
}

TEST(HandMadePng, SixteenBitSamplesGiveTheirHighBytesAndTheKeyIsComparedAtSixteenBits) {
    // The second pixel has the key's high bytes but not its low ones.
    const std::optional<Bytes> file =
        MakePng({.width = 3, .height = 1, .bitDepth = 16, .colourType = 2,
                 .topDownIndexes = Samples16({0x1234, 0x5678, 0x9ABC, 0x1235, 0x5678, 0x9ABC, 0x12FF, 0x00FF, 0xFF00}),
                 .colourKey = std::array<std::uint16_t, 3>{0x1234, 0x5678, 0x9ABC}});
    ASSERT_TRUE(file);
    const DecodedPicture decoded = MustDecode(*file);
    EXPECT_EQ(decoded.format, "PNG RGB 16-bit");
    // The first pixel matches the key in full and gets alpha 0. The second shows the same three
    // bytes but differs in a low one, so it stays opaque. The third tells cutting from rounding:
    // 0x12FF must give 0x12 and 0x00FF must give 0x00, where scaling to the nearest value would
    // give 0x13 and 0x01.
    EXPECT_EQ(ToBytes(decoded.picture.rgba), (Bytes{0x12, 0x56, 0x9A, 0, 0x12, 0x56, 0x9A, 255, 0x12, 0x00, 0xFF, 255}));
}

TEST(HandMadePng, GreyKindsAndInterlacedRows) {
    // As with BmpCase, a case fills either indexes and palette or rgba, and the empty ones are
    // compared too. In the spec, topDownIndexes holds one value a pixel for indexed and low-bit
    // grey pictures, but raw sample bytes for the 16-bit and RGB ones.
    struct Case {
        const char* name;
        PngSpec spec;
        const char* format;
        Bytes indexes;
        cli::Palette palette;
        Bytes rgba;
    };
    // Nine samples for a 3 x 3 picture that use all four 2-bit levels. The palette expected for
    // them is the grey ramp in steps of 255 / 3 = 85. Interlaced, a picture this small leaves some
    // Adam7 passes without pixels, while the 9 x 9 case below has pixels in all seven.
    const Bytes grey2 = {0, 1, 2, 3, 3, 2, 1, 0, 2};
    const std::vector<Case> cases = {
        {"Grey2IsTheRamp", {.width = 3, .height = 3, .bitDepth = 2, .colourType = 0, .topDownIndexes = grey2},
         "PNG grey 2-bit", grey2, {{0, 0, 0}, {85, 85, 85}, {170, 170, 170}, {255, 255, 255}}, {}},
        {"Grey2InterlacedIsTheRamp",
         {.width = 3, .height = 3, .bitDepth = 2, .colourType = 0, .interlaced = true, .topDownIndexes = grey2},
         "PNG grey 2-bit interlaced", grey2, {{0, 0, 0}, {85, 85, 85}, {170, 170, 170}, {255, 255, 255}}, {}},
        // A colour key in a 1-, 2- or 4-bit grey picture is ignored.
        {"Grey1KeyIgnored",
         {.width = 2, .height = 1, .bitDepth = 1, .colourType = 0, .topDownIndexes = {1, 0},
          .colourKey = std::array<std::uint16_t, 3>{1, 1, 1}},
         "PNG grey 1-bit", {1, 0}, {{0, 0, 0}, {255, 255, 255}}, {}},
        {"Indexed8Interlaced",
         {.width = 9, .height = 9, .bitDepth = 8, .interlaced = true, .palette = {{9, 8, 7}, {6, 5, 4}, {3, 2, 1}},
          .topDownIndexes = Indexes(81, 3)},
         "PNG indexed 8-bit interlaced", Indexes(81, 3), {{9, 8, 7}, {6, 5, 4}, {3, 2, 1}}, {}},
        {"Grey16Key",
         {.width = 2, .height = 1, .bitDepth = 16, .colourType = 0, .topDownIndexes = Samples16({0x8001, 0x8000}),
          .colourKey = std::array<std::uint16_t, 3>{0x8000, 0, 0}},
         "PNG grey 16-bit", {}, {}, {0x80, 0x80, 0x80, 255, 0x80, 0x80, 0x80, 0}},
        {"GreyAlpha16",
         {.width = 1, .height = 1, .bitDepth = 16, .colourType = 4, .topDownIndexes = Samples16({0x40FF, 0x7F00})},
         "PNG grey+alpha 16-bit", {}, {}, {0x40, 0x40, 0x40, 0x7F}},
        {"Rgb8Interlaced",
         {.width = 5, .height = 5, .bitDepth = 8, .colourType = 2, .interlaced = true, .topDownIndexes = Ramp(75, 3)},
         "PNG RGB 8-bit interlaced", {}, {}, [] {
             Bytes rgba;
             // Makes the same 75 bytes (5 x 5 pixels of three) that the spec encodes, and the loop
             // puts an opaque alpha after each three.
             const Bytes rgb = Ramp(75, 3);
             for (std::size_t i = 0; i < rgb.size(); i += 3) rgba.insert(rgba.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
             return rgba;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Bytes> file = MakePng(c.spec);
        // Fatal, because the next step reads through the optional. It also separates a fixture
        // that could not be written from a fault in the decoder.
        ASSERT_TRUE(file) << "the PNG library refused the fixture";
        const DecodedPicture decoded = MustDecode(*file);
        EXPECT_EQ(decoded.format, c.format);
        EXPECT_EQ(ToBytes(decoded.picture.indexes), c.indexes);
        EXPECT_EQ(decoded.picture.palette, c.palette);
        EXPECT_EQ(ToBytes(decoded.picture.rgba), c.rgba);
    }
}

// --- bad files -------------------------------------------------------------

struct BadFile {
    const char* name;
    Bytes bytes;
    std::string text;  // a text ending in "*" matches any text it begins
};

void ExpectFaults(const std::vector<BadFile>& files) {
    for (const BadFile& file : files) {
        SCOPED_TRACE(file.name);
        const std::string fault = FaultOf(file.bytes);
        // The empty check comes first because back() on an empty string is undefined behaviour.
        if (!file.text.empty() && file.text.back() == '*') {
            // rfind with position 0 can match just at the start, so a result of 0 means that the
            // fault begins with the text before the "*". Otherwise it gives npos, and the fault is
            // printed.
            EXPECT_EQ(fault.rfind(file.text.substr(0, file.text.size() - 1), 0), 0U) << fault;
        } else {
            EXPECT_EQ(fault, file.text);
        }
    }
}

// Takes its own copy, so the good file can be cut again for another case. A length beyond the size
// would add zero bytes instead of cutting; the callers here pass shorter ones.
Bytes Cut(Bytes bytes, std::size_t length) {
    bytes.resize(length);
    return bytes;
}

TEST(BadFiles, Bmp) {
    // Four pixels of three bytes make 12 a row, which needs no padding, so the file is 14 + 40 +
    // 48 = 102 bytes. These are the numbers in the Truncated text once one byte is cut off.
    const Bytes rows24 = BuildBmp({.width = 4, .height = 4, .bits = 24, .pixels = Bytes(48, 9)});
    // The sizes are picked to reach one check each. 65536 x 65536 is 2^32 pixels and is refused
    // for its size. 46336 x 46336 is 2147024896, just under 2^31, so RleBomb passes that limit and
    // must be stopped because 4 bytes of codes cannot fill it. The delta of 5 right leaves a
    // picture 4 pixels wide.
    ExpectFaults({
        {"Truncated", Cut(rows24, rows24.size() - 1),
         "Error! Pixel data runs past the end of the file! (102 bytes needed, 101 in the file)"},
        {"LyingSize", BuildBmp({.width = 40000, .height = 40000, .bits = 4, .pixels = Bytes(64, 0)}),
         "Error! Pixel data runs past the end of the file!*"},
        {"MorePixelsThanAnyPicture", BuildBmp({.width = 65536, .height = 65536, .bits = 1}),
         "Cant create work buffer! (65536 x 65536 pixels: more than 2^31)"},
        {"RleRunAfterTheLastRow", BuildBmp({.width = 4, .height = 1, .compression = 1, .pixels = {0, 0, 1, 1}}),
         "damaged BMP: an RLE8 run after the last row"},
        {"RleEndsEarly", BuildBmp({.width = 4, .height = 2, .compression = 1, .pixels = {4, 1, 0, 0}}),
         "Error! Pixel data runs past the end of the file! (the RLE8 codes end in row 1)"},
        {"RleDeltaPastThePicture",
         BuildBmp({.width = 4, .height = 2, .bits = 4, .compression = 2, .pixels = {0, 2, 5, 0, 0, 1}}),
         "damaged BMP: an RLE4 delta goes past the picture"},
        {"RleBomb", BuildBmp({.width = 46336, .height = 46336, .compression = 1, .pixels = {0, 0, 0, 1}}),
         "damaged BMP: 4 bytes of RLE8 codes cannot hold 46336 x 46336 pixels"},
        {"TwoBits", BuildBmp({.width = 4, .height = 1, .bits = 2, .pixels = Bytes(4, 0)}),
         "Error! Must be 256 colour pic! (2 bits a pixel; bmpconv reads 1, 4, 8, 16, 24 and 32)"},
        {"Jpeg", BuildBmp({.width = 4, .height = 1, .bits = 24, .compression = 4, .pixels = Bytes(12, 0)}),
         "Error! Pic must have no compression! (compression 4 with 24 bits a pixel)"},
        {"Rle8At4Bits", BuildBmp({.width = 4, .height = 1, .bits = 4, .compression = 1, .pixels = {0, 1}}),
         "Error! Pic must have no compression! (compression 1 with 4 bits a pixel)"},
        {"Os2Huffman", BuildBmp({.headerSize = 64, .width = 8, .height = 1, .bits = 1, .compression = 3}),
         "Error! Pic must have no compression! (OS/2 compression 3)"},
        {"MaskNotOneRun",
         BuildBmp({.width = 1, .height = 1, .bits = 16, .compression = 3, .masks = {0x0505, 0x00F0, 0x0F00},
                   .pixels = Bytes(4, 0)}),
         "damaged BMP: the colour mask 0x00000505 is not one run of the pixel's bits"},
        {"MaskPastThePixel",
         BuildBmp({.width = 1, .height = 1, .bits = 16, .compression = 3, .masks = {0xF0000, 0x00F0, 0x000F},
                   .pixels = Bytes(4, 0)}),
         "damaged BMP: the colour mask 0x000F0000 is not one run of the pixel's bits"},
        {"WidthZero", BuildBmp({.width = 0, .height = 2, .bits = 24}), "Cant create work buffer! (a size of 0 x 2)"},
        {"NoInfoHeader", {'B', 'M', 0, 0}, "Error! Must be 256 colour pic!"},
        {"NotAPictureAtAll", {'G', 'I', 'F', '8', '9', 'a'}, "Error! Not a .BMP format file"},
    });
}

TEST(BadFiles, Png) {
    const std::optional<Bytes> good =
        MakePng({.width = 16, .height = 16, .bitDepth = 8, .colourType = 2, .topDownIndexes = Ramp(768, 5)});
    ASSERT_TRUE(good);
    Bytes badCrc = *good;
    // Byte 29 is the first of the IHDR chunk's CRC: 8 of signature, 4 of length, 4 of type and 13
    // of data come before it. The XOR changes the byte whatever its value was.
    badCrc[29] ^= 0xFF;
    Bytes lyingHeight = *good;
    // The height is stored high byte first at 20 to 23, so this is its lowest byte.
    lyingHeight[23] = 17;  // 17 rows, with the CRC set to match
    const Bytes fixedIhdr = PngChunk("IHDR", Bytes(lyingHeight.begin() + 16, lyingHeight.begin() + 29));
    // The rebuilt chunk has the same 25 bytes as the old one and fits exactly in its place after
    // the signature. With a matching CRC, the refusal has to come from the image data, which holds
    // 16 rows, and not from the checksum.
    std::copy(fixedIhdr.begin(), fixedIhdr.end(), lyingHeight.begin() + 8);
    // 46336 squared stays just under 2^31, as in the BMP case. The assertion after it makes sure
    // the file is really tiny for the size it claims.
    const Bytes bomb = MakePngBomb(46336);
    ASSERT_LT(bomb.size(), 1000U);
    // The Bomb text names the number of image data bytes, worked out from the file's size by
    // taking off the signature, the other chunks and the 12 bytes that frame each chunk (length,
    // type, CRC). A change in what MakePngBomb writes changes this sum.
    ExpectFaults({
        {"Truncated", Cut(*good, good->size() - 20), "damaged PNG: *"},
        {"BadHeaderCrc", badCrc, "damaged PNG: *"},
        {"LyingHeight", lyingHeight, "damaged PNG: *"},
        {"SignatureOnly", Cut(*good, 8), "damaged PNG: *"},
        {"Bomb", bomb, "damaged PNG: " + std::to_string(bomb.size() - 8 - 25 - 18 - 12 - 12) +
                           " bytes of image data cannot hold 46336 x 46336 pixels"},
    });
}

TEST(BadFiles, Iff) {
    // Each row has four plane rows of 2 bytes, so the picture is 32 bytes unpacked. The
    // RunPastTheRow and UncompressedLyingHeight cases rest on these sizes.
    const IffFile good{.width = 16, .height = 4, .planes = 4, .compression = 1, .colourMap = Ramp(48, 3),
                       .topDownIndexes = Indexes(64, 16)};
    // FORM header 12 bytes, BMHD chunk 28 (its fields from 20), CMAP chunk 56,
    // then the BODY chunk: its length at 100, its codes from 104.
    constexpr std::size_t kWidthAt = 20, kHeightAt = 22, kPlanesAt = 28, kCompressionAt = 30, kBodyAt = 96;
    const Bytes file = BuildIff(good);
    // The offsets above hold just for this map size and chunk order. If BuildIff laid the file out
    // differently, the patches would hit other fields, so the test stops here.
    ASSERT_EQ(std::string(file.begin() + kBodyAt, file.begin() + kBodyAt + 4), "BODY");
    // The patch for RunPastTheRow goes one byte further, to the first code that writes pixels. It
    // relies on the no-op being in front.
    ASSERT_EQ(file[kBodyAt + 8], 0x80) << "the packer's no-op code first";
    // Changes single bytes in a copy and leaves all lengths as they were, which is how the lying
    // headers are made. The good file stays intact for the next case.
    const auto patched = [](Bytes bytes, std::initializer_list<std::pair<std::size_t, std::uint8_t>> changes) {
        for (const auto& [at, value] : changes) bytes[at] = value;
        return bytes;
    };
    // Changes the description and builds the file anew, so the chunk lengths agree with the
    // contents. It suits cases where one field is wrong in an otherwise consistent file.
    const auto with = [&](auto change) {
        IffFile changed = good;
        change(changed);
        return BuildIff(changed);
    };
    const Bytes uncompressed = with([](IffFile& f) { f.compression = 0; });
    Bytes noBody = Cut(file, kBodyAt);
    // The FORM length counts what follows its first 8 bytes. Without this change the file would be
    // refused as truncated before the missing BODY was noticed.
    noBody[7] = static_cast<std::uint8_t>(kBodyAt - 8);
    // The length 14 is 4 for "ILBM" and 10 for the BODY chunk below, 8 of header and 2 of data, so
    // the missing BMHD is the one thing wrong.
    Bytes noHeader{'F', 'O', 'R', 'M', 0, 0, 0, 14, 'I', 'L', 'B', 'M'};
    const Bytes body = IffChunk("BODY", {1, 2});
    noHeader.insert(noHeader.end(), body.begin(), body.end());
    // Two lying heights fail at different points. Uncompressed, 5 rows need 40 bytes and the BODY
    // has 32, so its length gives it away. Packed, 64 rows might still fit, as a two-byte code can
    // stand for 128 bytes, so the fault comes when the codes run out at row 4. ByteRun1Bomb claims
    // 60000 x 30000, under 2^31 pixels but beyond what the BODY could hold.
    ExpectFaults({
        {"Truncated", Cut(file, file.size() - 3), "damaged ILBM: the FORM of *"},
        {"LyingFormLength", patched(file, {{7, static_cast<std::uint8_t>(file[7] + 2)}}), "damaged ILBM: the FORM of *"},
        {"ChunkPastTheForm", patched(file, {{kBodyAt + 7, static_cast<std::uint8_t>(file[kBodyAt + 7] + 2)}}),
         "damaged ILBM: the BODY chunk runs past the end of the FORM"},
        // After the no-op: a repeat of 5 bytes into a plane row of 2.
        {"RunPastTheRow", patched(file, {{kBodyAt + 9, 0xFC}}),
         "damaged ILBM: a ByteRun1 run goes past the end of row 0 or past the BODY"},
        {"ByteRun1LyingHeight", patched(file, {{kHeightAt + 1, 64}}),
         "damaged ILBM: a ByteRun1 run goes past the end of row 4 or past the BODY"},
        {"UncompressedLyingHeight", patched(uncompressed, {{kHeightAt + 1, 5}}),
         "damaged ILBM: a BODY of 32 bytes cannot hold 16 x 5 pixels"},
        {"ByteRun1Bomb", patched(file, {{kWidthAt, 0xEA}, {kWidthAt + 1, 0x60}, {kHeightAt, 0x75}, {kHeightAt + 1, 0x30}}),
         "damaged ILBM: a BODY of *"},
        {"BadColourMap", with([](IffFile& f) { f.colourMap = Ramp(10, 3); }),
         "damaged ILBM: a CMAP of 10 bytes is not whole colours"},
        {"ZeroPlanes", patched(file, {{kPlanesAt, 0}}), "damaged ILBM: zero planes"},
        {"NinePlanes", patched(file, {{kPlanesAt, 9}}), std::string(cli::kDeepRefused)},
        {"Ham", with([](IffFile& f) { f.planes = 6; f.viewModes = 0x800; f.topDownIndexes = Indexes(64, 64); }),
         std::string(cli::kHamRefused)},
        {"CompressionTwo", patched(file, {{kCompressionAt, 2}}),
         "damaged ILBM: compression 2: bmpconv reads 0 and 1 (ByteRun1)"},
        {"ChunkyOfFourPlanes", with([](IffFile& f) { f.chunky = true; }), "damaged PBM: 4 planes: PBM has 8"},
        {"NoBody", noBody, "damaged ILBM: no BODY chunk"},
        {"NoHeader", noHeader, "damaged ILBM: no BMHD chunk of 20 bytes"},
    });
}

}  // namespace
}  // namespace bmpconv::testing
