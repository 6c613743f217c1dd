// bmpconv, the built program, on colour pictures, shared palettes and
// `info`: the bytes against the plain palette model and the layouts'
// reference, the faults' lines and the exit statuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/bitmap_builder.h"
#include "tests/support/cli_runner.h"
#include "tests/support/palette_model.h"
#include "tests/support/png_fixture.h"
#include "tests/support/reference.h"

namespace bmpconv::testing {
namespace {

using model::Colour;
using model::Comparison;
using model::Rgba;
using Lines = std::vector<std::string>;

bool IsFile(const std::string& path) { return std::filesystem::is_regular_file(path); }

// The palette file of `colours`, black past them up to 256.
Bytes PaletteFile(const std::vector<Colour>& colours, bool twelveBit) {
    Bytes out;
    for (std::size_t i = 0; i < 256; ++i) {
        const Colour c = i < colours.size() ? colours[i] : Colour{0, 0, 0};
        if (twelveBit) {
            // Two bytes a colour, 0R then GB, each component cut to its top four bits: 0x123456
            // gives 01 35. 0x1F3A5C gives the same two bytes, so in this form the two are one
            // colour.
            out.push_back(static_cast<std::uint8_t>(c[0] >> 4));
            out.push_back(static_cast<std::uint8_t>((c[1] & 0xF0) | (c[2] >> 4)));
        } else {
            out.insert(out.end(), c.begin(), c.end());
        }
    }
    return out;
}

// A 16x16 RGBA PNG of the pixels (RGB when every pixel is opaque).
Bytes PngOf(const std::vector<Rgba>& pixels) {
    // One pixel with alpha below 255 makes the whole picture RGBA, colour type 6, and then each
    // pixel carries four samples. Otherwise it is type 2 with three. An alpha of 128 to 254 counts
    // here as not opaque, though the palette rules take it as opaque.
    bool opaque = true;
    for (const Rgba& p : pixels) opaque = opaque && p.alpha == 255;
    PngSpec spec{.width = 16, .height = static_cast<std::uint32_t>(pixels.size() / 16), .colourType = opaque ? 2 : 6};
    for (const Rgba& p : pixels) {
        // For these colour types topDownIndexes holds samples, not indexes, in the order red,
        // green, blue and, for RGBA, alpha.
        spec.topDownIndexes.insert(spec.topDownIndexes.end(), {p.red, p.green, p.blue});
        if (!opaque) spec.topDownIndexes.push_back(p.alpha);
    }
    const std::optional<Bytes> png = MakePng(spec);
    // EXPECT and not ASSERT, because ASSERT returns without a value and would not compile in a
    // function that returns one. The caller goes on with empty bytes.
    EXPECT_TRUE(png) << "the PNG library refused the fixture";
    return png.value_or(Bytes{});
}

// 16x16 pixels: runs of a few colours, two of them alike at 12 bits, and,
// when asked, transparent pixels and pixels of 0xFF00FF.
std::vector<Rgba> Drawing(bool withTransparency) {
    // 0x123456 and 0x1F3A5C both cut to 1, 3, 5. 0xFF00FF has to stay last: modulus 5 below leaves
    // it out and modulus 6 takes it in.
    const Rgba colours[] = {{0x12, 0x34, 0x56, 255}, {0x1F, 0x3A, 0x5C, 255}, {0xF0, 0x80, 0x10, 255},
                            {0x00, 0x00, 0x00, 255}, {0xFF, 0xFF, 0xFF, 255}, {0xFF, 0x00, 0xFF, 255}};
    std::vector<Rgba> pixels;
    for (std::uint32_t i = 0; i < 256; ++i) {
        // i / 3 gives runs of three pixels, and i / 16 moves the pattern on by one colour a row.
        // With 5 colours, pixel 15 takes 5 % 5 = 0 and pixel 16, which starts the next row, takes
        // 6 % 5 = 1.
        Rgba p = colours[(i / 3 + i / 16) % (withTransparency ? 6 : 5)];
        // Pixels 5, 42, 79 and so on up to 227, seven in all. Their colour 0x090909 is in no
        // palette of these tests, so counting it or looking it up in spite of its zero alpha would
        // show as other bytes or a fault.
        if (withTransparency && i % 37 == 5) p = {9, 9, 9, 0};
        pixels.push_back(p);
    }
    return pixels;
}

TEST(ColourPictures, TruecolourPngsTakeTheirPaletteFromTheirColours) {
    for (const bool withTransparency : {false, true}) {
        for (const bool twelveBit : {true, false}) {
            SCOPED_TRACE(std::string(withTransparency ? "RGBA" : "RGB") + (twelveBit ? " -p 12" : " -p 24"));
            const std::vector<Rgba> pixels = Drawing(withTransparency);
            const Comparison comparison = twelveBit ? Comparison::TopFourBits : Comparison::Exact;
            // The key is one of the drawing's own colours, so key pixels and transparent pixels
            // both occur and have to share index 0.
            const std::optional<Colour> key = withTransparency ? std::optional<Colour>(Colour{0xFF, 0, 0xFF}) : std::nullopt;
            // 8 is what 3 bitplanes hold. With the key as entry 0 and five other colours the
            // drawing needs 6 entries at 24 bits and 5 at 12, so it fits, and the same indexes
            // serve for the tiles run as well.
            const model::Indexed expected = model::IndexPicture(pixels, comparison, key, 8, "3 bitplanes hold");
            ASSERT_EQ(expected.fault, "");
            ScratchFolder folder;
            folder.Write("art.png", PngOf(pixels));
            const std::string palette = twelveBit ? "12" : "24";
            // Appends the same palette options to either command, so that both runs must agree
            // with the one set of expected indexes. The key is spelt in mixed case, which has to
            // be accepted.
            const auto args = [&](Lines command) {
                command.insert(command.end(), {"-p", palette, "art.png"});
                if (key) command.insert(command.end(), {"--transparent", "ff00FF"});
                return command;
            };
            ASSERT_EQ(RunCli(args({"planes", "-d", "3"}), folder.Root()).status, 0);
            EXPECT_EQ(ReadFileBytes(folder.Path("art_bitplanes.bin")), reference::Planes(expected.indexes, 16, 16, 3));
            EXPECT_EQ(ReadFileBytes(folder.Path("art_" + palette + "bit_palette.bin")),
                      PaletteFile(expected.palette, twelveBit));
            ASSERT_EQ(RunCli(args({"tiles"}), folder.Root()).status, 0);
            EXPECT_EQ(ReadFileBytes(folder.Path("art_tiles.bin")), reference::Tiles(expected.indexes, 16, 16));
        }
    }
}

// The picture is 8 pixels wide, not the 16 of PngOf, so that a row is a single byte of each plane.
TEST(ColourPictures, ColoursCompareAsThePaletteFormStoresThem) {
    // Red 0x08, 0x0F, then 0x18: cut to 4 bits 0, 0, 1; rounded 0, 1, 1.
    std::vector<Rgba> pixels(8 * 16, Rgba{0x18, 0, 0, 255});
    pixels[0] = {0x08, 0, 0, 255};
    pixels[1] = {0x0F, 0, 0, 255};
    PngSpec spec{.width = 8, .height = 16, .colourType = 2};
    for (const Rgba& p : pixels) spec.topDownIndexes.insert(spec.topDownIndexes.end(), {p.red, p.green, p.blue});
    const std::optional<Bytes> png = MakePng(spec);
    ASSERT_TRUE(png);
    struct Case {
        Lines palette;  // the options
        Bytes firstBytes;  // of each plane, the planes being the fewest that hold the indexes
    };
    // Indexes go by first appearance, and the leftmost pixel is the high bit of the byte. At 24
    // bits, 0 1 2 2 2 2 2 2 has the low bits 01000000, 0x40 in plane 0, and the high bits
    // 00111111, 0x3F in plane 1.
    const Case cases[] = {
        {{"-p", "12"}, {0x3F}},            // indexes 0 0 1 1 1 1 1 1
        {{"-p", "12", "--round"}, {0x7F}},  // 0 1 1 1 1 1 1 1
        {{"-p", "copper", "--round"}, {0x7F}},
        {{"-p", "24"}, {0x40, 0x3F}},       // 0 1 2 2 2 2 2 2
        {{"-p", "32"}, {0x40, 0x3F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.palette));
        ScratchFolder folder;
        folder.Write("red.png", *png);
        Lines args{"planes"};
        args.insert(args.end(), c.palette.begin(), c.palette.end());
        args.push_back("red.png");
        ASSERT_EQ(RunCli(args, folder.Root()).status, 0);
        const Bytes planes = ReadFileBytes(folder.Path("red_bitplanes.bin"));
        // One byte a row and 16 rows make 16 bytes a plane, one plane after the other. No -d is
        // given, so the size also checks how many planes the program chose.
        ASSERT_EQ(planes.size(), 16 * c.firstBytes.size());
        for (std::size_t plane = 0; plane < c.firstBytes.size(); ++plane) {
            EXPECT_EQ(planes[plane * 16], c.firstBytes[plane]) << "plane " << plane;
        }
    }
}

TEST(ColourPictures, TooManyColoursIsThatFilesFault) {
    std::vector<Rgba> many;
    // This is (i % 33) * 7: 33 different reds from 0 to 224, one more than 5 bitplanes hold.
    for (std::uint32_t i = 0; i < 256; ++i) many.push_back({static_cast<std::uint8_t>(i % 33 * 7), 0, 0, 255});
    ScratchFolder folder;
    folder.Write("many.png", PngOf(many));
    folder.Write("few.png", PngOf(Drawing(false)));
    // The 24-bit form matters, since cut to four bits the reds would be only 15 colours and would
    // fit. The faulty picture comes first, so the output of few.png shows that the run goes on
    // after a fault.
    const CliRun run = RunCli({"planes", "-d", "5", "-p", "24", "many.png", "few.png"}, folder.Root());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errorLines, (Lines{"bmpconv: many.png: 33 colours, but 5 bitplanes hold at most 32"}));
    EXPECT_TRUE(IsFile(folder.Path("few_bitplanes.bin")));
    EXPECT_FALSE(IsFile(folder.Path("many_bitplanes.bin")));
}

TEST(ColourPictures, ABadKeyColourIsAUsageError) {
    ScratchFolder folder;
    folder.Write("art.png", PngOf(Drawing(false)));
    // Five digits, a leading #, letters past F and no text at all. Status 2 is for a command that
    // cannot be carried out as given, against 1 for a fault in one picture, and nothing may be
    // written.
    for (const char* bad : {"FF00F", "#FF00FF", "FF00GG", ""}) {
        const CliRun run = RunCli({"tiles", "--transparent", bad, "art.png"}, folder.Root());
        EXPECT_EQ(run.status, 2) << bad;
        EXPECT_FALSE(IsFile(folder.Path("art_tiles.bin")));
    }
}

// --- one palette for many pictures ------------------------------------------

const std::vector<Colour> kShared = {{0, 0, 0},       {0xFF, 0xFF, 0xFF}, {0x12, 0x34, 0x56}, {0xF0, 0x80, 0x10},
                                     {0x1F, 0x3A, 0x5C}, {0xFF, 0x00, 0xFF}, {0x12, 0x34, 0x56}};

// Components are decimal and a name follows the tab: 0x123456 becomes "18 52 86", a tab and
// "colour".
std::string GimpText(const std::vector<Colour>& colours) {
    std::string text = "GIMP Palette\nName: shared\nColumns: 4\n#\n";
    for (const Colour& c : colours) {
        text += std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]) + "\tcolour\n";
    }
    return text;
}

// Lines end in CR LF, and the third must give the number of colour lines after it, 7 for kShared.
std::string JascText(const std::vector<Colour>& colours) {
    std::string text = "JASC-PAL\r\n0100\r\n" + std::to_string(colours.size()) + "\r\n";
    for (const Colour& c : colours) {
        text += std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]) + "\r\n";
    }
    return text;
}

Bytes BytesOfText(const std::string& text) { return Bytes(text.begin(), text.end()); }

// An indexed bitmap whose colour table is `colours`, its pixels index 0.
Bytes BitmapWithPalette(const std::vector<Colour>& colours) {
    BitmapSpec spec{.width = 16, .height = 16, .topDownPixels = std::vector<std::uint8_t>(256, 0),
                    .colourTable = Bytes(1024, 0)};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        // A bitmap's entry is blue, green, red and a fourth byte, left 0 here, while Colour has
        // red first. The table has room for 256 entries, so `colours` may not be longer.
        spec.colourTable[4 * i] = colours[i][2];
        spec.colourTable[4 * i + 1] = colours[i][1];
        spec.colourTable[4 * i + 2] = colours[i][0];
    }
    return BuildBitmap(spec);
}

// kShared holds all six colours of Drawing(true), so no pixel is refused. It has 0x123456 at 2 and
// again at 6, and 0x1F3A5C, alike to it at 12 bits, at 4. Which of these a pixel gets depends on
// the rule for equal entries, and the model says which is expected.
TEST(Remap, PicturesTakeTheSharedPaletteFromAnyOfItsFiles) {
    std::vector<Colour> fromBitmap = kShared;
    fromBitmap.resize(256, Colour{0, 0, 0});  // a bitmap's table has 256 entries
    struct Case {
        const char* file;
        Bytes bytes;
        std::vector<Colour> colours;
    };
    const Case cases[] = {
        {"shared.gpl", BytesOfText(GimpText(kShared)), kShared},
        {"shared.pal", BytesOfText(JascText(kShared)), kShared},
        {"shared.bmp", BitmapWithPalette(kShared), fromBitmap},
    };
    for (const Case& c : cases) {
        for (const bool twelveBit : {true, false}) {
            SCOPED_TRACE(std::string(c.file) + (twelveBit ? " -p 12" : " -p 24"));
            const std::vector<Rgba> pixels = Drawing(true);
            const Comparison comparison = twelveBit ? Comparison::TopFourBits : Comparison::Exact;
            const model::Indexed expected =
                model::MapOntoPalette(pixels, 16, comparison, std::nullopt, c.colours, c.file);
            ASSERT_EQ(expected.fault, "");
            ScratchFolder folder;
            folder.Write(c.file, c.bytes);
            folder.Write("art.png", PngOf(pixels));
            const std::string palette = twelveBit ? "12" : "24";
            ASSERT_EQ(RunCli({"tiles", "--remap", c.file, "-p", palette, "art.png"}, folder.Root()).status, 0);
            EXPECT_EQ(ReadFileBytes(folder.Path("art_tiles.bin")), reference::Tiles(expected.indexes, 16, 16));
            // The file must be the shared palette as given, in its own order and with its repeated
            // entries, whichever of its colours the picture uses.
            EXPECT_EQ(ReadFileBytes(folder.Path("art_" + palette + "bit_palette.bin")), PaletteFile(c.colours, twelveBit));
        }
    }
}

// The colours of an IFF file's CMAP chunk, read byte by byte.
std::vector<Colour> ColourMapOf(const Bytes& iff) {
    // Chunks begin after the 12 bytes of FORM, length and type. Each starts with a four-byte name
    // and a four-byte big-endian length.
    for (std::size_t at = 12; at + 8 <= iff.size();) {
        const std::size_t length = std::size_t{iff[at + 4]} << 24 | std::size_t{iff[at + 5]} << 16 |
                                   std::size_t{iff[at + 6]} << 8 | iff[at + 7];
        if (std::string(iff.begin() + static_cast<std::ptrdiff_t>(at), iff.begin() + static_cast<std::ptrdiff_t>(at) + 4) == "CMAP") {
            std::vector<Colour> colours;
            // Only whole triples are taken: a length of 10 gives three colours and leaves the last
            // byte.
            for (std::size_t c = at + 8; c + 3 <= at + 8 + length; c += 3) colours.push_back({iff[c], iff[c + 1], iff[c + 2]});
            return colours;
        }
        // A chunk of odd length is followed by a pad byte that its length does not count: length 9
        // moves `at` on by 8 + 9 + 1 = 18.
        at += 8 + length + (length & 1);
    }
    return {};
}

TEST(Remap, AnIffFileWithOnlyAColourMapServes) {
    const Bytes iff = ReadFileBytes(std::string(BMPCONV_DECODER_DATA_DIR) + "/nb_cmaponly.iff");
    const std::vector<Colour> colours = ColourMapOf(iff);
    // Without a CMAP the list is empty and i % colours.size() below would divide by zero. Two
    // colours are the fewest whose reversed order can differ from the map's own, which a palette
    // built by first appearance would not keep.
    ASSERT_GE(colours.size(), 2U);
    // A picture of the map's colours from the last to the first.
    std::vector<Rgba> pixels;
    for (std::size_t i = 0; i < 256; ++i) {
        const Colour& c = colours[colours.size() - 1 - i % colours.size()];
        pixels.push_back({c[0], c[1], c[2], 255});
    }
    const model::Indexed expected = model::MapOntoPalette(pixels, 16, Comparison::Exact, std::nullopt, colours, "map.iff");
    ScratchFolder folder;
    folder.Write("map.iff", iff);
    folder.Write("art.png", PngOf(pixels));
    ASSERT_EQ(RunCli({"tiles", "-p", "24", "--remap", "map.iff", "art.png"}, folder.Root()).status, 0);
    EXPECT_EQ(ReadFileBytes(folder.Path("art_tiles.bin")), reference::Tiles(expected.indexes, 16, 16));
    EXPECT_EQ(ReadFileBytes(folder.Path("art_24bit_palette.bin")), PaletteFile(colours, false));
}

TEST(Remap, IndexedPicturesAreMappedByColourToo) {
    // The bitmap's own order is the shared palette's reversed.
    std::vector<Colour> own(kShared.rbegin(), kShared.rend());
    BitmapSpec spec{.width = 16, .height = 16, .colourTable = Bytes(1024, 0)};
    for (std::size_t i = 0; i < own.size(); ++i) {
        spec.colourTable[4 * i] = own[i][2];
        spec.colourTable[4 * i + 1] = own[i][1];
        spec.colourTable[4 * i + 2] = own[i][0];
    }
    std::vector<Rgba> asColours;
    // Each pixel is made twice: as an index into the bitmap's own table for the program, and as
    // that entry's colour for the model.
    for (std::uint32_t i = 0; i < 256; ++i) {
        const std::uint8_t index = static_cast<std::uint8_t>(i % own.size());
        spec.topDownPixels.push_back(index);
        asColours.push_back({own[index][0], own[index][1], own[index][2], 255});
    }
    // 0xFF00FF is index 1 in the bitmap and 5 in kShared, and black is 6 and 0, so indexes passed
    // through unchanged would not match.
    const model::Indexed expected = model::MapOntoPalette(asColours, 16, Comparison::Exact, std::nullopt, kShared, "s.gpl");
    ScratchFolder folder;
    folder.Write("s.gpl", BytesOfText(GimpText(kShared)));
    folder.Write("pic.bmp", BuildBitmap(spec));
    ASSERT_EQ(RunCli({"planes", "-d", "3", "-p", "24", "--remap", "s.gpl", "pic.bmp"}, folder.Root()).status, 0);
    EXPECT_EQ(ReadFileBytes(folder.Path("pic_bitplanes.bin")), reference::Planes(expected.indexes, 16, 16, 3));
    EXPECT_EQ(ReadFileBytes(folder.Path("pic_24bit_palette.bin")), PaletteFile(kShared, false));
}

TEST(Remap, AColourNotInThePaletteIsThatPicturesFault) {
    std::vector<Rgba> pixels = Drawing(false);
    // The colour cuts to 1, A, 3, which no entry of kShared does, so it is missing at 12 bits as
    // well as at 24. Row by row (7, 3) comes first, while a search by columns or from the bottom
    // would meet (2, 5). The two pixels give one fault line.
    pixels[3 * 16 + 7] = {0x12, 0xAB, 0x34, 255};
    pixels[5 * 16 + 2] = {0x12, 0xAB, 0x34, 255};
    ScratchFolder folder;
    folder.Write("shared.gpl", BytesOfText(GimpText(kShared)));
    folder.Write("odd.png", PngOf(pixels));
    folder.Write("fine.png", PngOf(Drawing(false)));
    const CliRun run = RunCli({"tiles", "--remap", "shared.gpl", "odd.png", "fine.png"}, folder.Root());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errorLines,
              (Lines{"bmpconv: odd.png: colour #12AB34 at (7, 3) is not in the palette of shared.gpl"}));
    EXPECT_TRUE(IsFile(folder.Path("fine_tiles.bin")));
}

TEST(Remap, AFileThatCannotBeReadIsAUsageError) {
    ScratchFolder folder;
    folder.Write("art.png", PngOf(Drawing(false)));
    folder.Write("bad.gpl", BytesOfText("GIMP Palette\n1 2 300\n"));
    folder.Write("colour.png", PngOf(Drawing(false)));
    struct Case {
        const char* file;
        const char* text;  // in the message's first line
    };
    const Case cases[] = {
        {"missing.gpl", "missing.gpl"},
        {"bad.gpl", "GIMP palette, line 2: not a colour (three numbers from 0 to 255)"},
        {"colour.png", "a picture without a palette"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // A palette that cannot be used ends the run with status 2 and no output, unlike a
        // picture's own fault, which gives 1 and lets the other pictures through.
        const CliRun run = RunCli({"planes", "--remap", c.file, "art.png"}, folder.Root());
        EXPECT_EQ(run.status, 2);
        ASSERT_FALSE(run.errorLines.empty());
        EXPECT_NE(run.errorLines[0].find(c.text), std::string::npos) << run.errorLines[0];
        EXPECT_FALSE(IsFile(folder.Path("art_bitplanes.bin")));
    }
}

// --- info ---------------------------------------------------------------------

// The lines of standard output.
Lines OutputLines(const std::string& output) {
    Lines lines;
    std::size_t start = 0;
    // The condition sets `end` before the body uses it. Text after the last newline is dropped, so
    // a final line that is not ended would be missing from the comparison.
    for (std::size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(output.substr(start, end - start));
    }
    return lines;
}

TEST(Info, OneLineAFileAndTheConversionsFaultLines) {
    // Indexes 0 to 40 of a bitmap: 41 colours, 6 bitplanes.
    BitmapSpec bitmap{.width = 16, .height = 16};
    // The highest index, 40, is 101000 in binary, so it needs six bitplanes.
    for (std::uint32_t i = 0; i < 256; ++i) bitmap.topDownPixels.push_back(static_cast<std::uint8_t>(i % 41));
    ScratchFolder folder;
    folder.Write("index.bmp", BuildBitmap(bitmap));
    // Drawing(true): 6 colours at 24 bits and entry 0 for the transparent
    // pixels; 0x123456 and 0x1F3A5C are alike at 12 bits.
    folder.Write("art.png", PngOf(Drawing(true)));
    folder.Write("notes.txt", BytesOfText("not a picture"));
    // The unreadable files stand among the good ones, whose lines must still come in the order
    // given. No key is named, so 0xFF00FF counts as an ordinary colour of art.png.
    const CliRun run = RunCli({"info", "index.bmp", "missing.png", "art.png", "notes.txt"}, folder.Root());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(OutputLines(run.output),
              (Lines{"index.bmp: BMP 8-bit, 16x16, 41 colours, highest index 40, 6 bitplanes",
                     "art.png: PNG RGBA 8-bit, 16x16, 7 colours, highest index 6, 3 bitplanes, 1 merge at 12 bits"}));
    // The same fault lines as a conversion of those files gives.
    const CliRun conversion = RunCli({"tiles", "missing.png", "notes.txt"}, folder.Root());
    // Without this check two empty lists would pass as equal.
    EXPECT_EQ(conversion.errorLines.size(), 2U);
    EXPECT_EQ(run.errorLines, conversion.errorLines);

    const CliRun allRead = RunCli({"info", "art.png"}, folder.Root());
    EXPECT_EQ(allRead.status, 0);
    EXPECT_TRUE(allRead.errorLines.empty());
}

}  // namespace
}  // namespace bmpconv::testing
