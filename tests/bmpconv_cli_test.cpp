// bmpconv, the built program, from its command line: the same bytes and
// messages as the dialog programs, its own layouts against the independent
// reference, its usage errors and exit statuses, and outputs that are put
// in place whole or not at all.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <cstdlib>
#include <fstream>

#include "core/messages.h"
#include "planeconv/profile.h"
#include "tests/support/batch_reference.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/cli_runner.h"
#include "tests/support/picture_files.h"
#include "tests/support/picture_files.h"
#include "tests/support/png_fixture.h"
#include "tests/support/reference.h"
#include "tests/support/scripted_platform.h"
#include "tileconv/profile.h"

namespace bmpconv::testing {
namespace {

using Lines = std::vector<std::string>;

std::string Interop(const std::string& name) { return std::string(BMPCONV_INTEROP_DIR) + "/" + name; }

// Takes off one closing "\r", which the dialog texts carry and the lines read from bmpconv's
// stderr do not, so that the two can be compared.
std::string Stripped(std::string text) {
    if (!text.empty() && text.back() == '\r') {
        text.pop_back();
    }
    return text;
}

// Every file below the folder, by its path from there, sorted.
Lines FilesUnder(const std::string& root, const std::string& below = "") {
    // Paths are built relative to the root as the recursion goes down, such as out/a_tiles.bin. An
    // empty folder leaves no trace in the result, and a folder that cannot be opened gives an
    // empty list.
    Lines files;
    DIR* dir = ::opendir((root + "/" + below).c_str());
    if (dir == nullptr) return files;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = below.empty() ? name : below + "/" + name;
        struct stat info {};
        // lstat, so a link to a folder is listed as an entry of its own and not entered; a link
        // that led back up would otherwise never end.
        if (::lstat((root + "/" + path).c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            const Lines inside = FilesUnder(root, path);
            files.insert(files.end(), inside.begin(), inside.end());
        } else {
            files.push_back(path);
        }
    }
    ::closedir(dir);
    // readdir promises no order, and the tests compare whole lists.
    std::sort(files.begin(), files.end());
    return files;
}

// False for a link, even one that leads to a regular file. The link tests rely on this to tell a
// replaced link from one that was written through.
bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// What the dialog program makes of a source: its closing message (without
// "\r") and the two files it saved, if it got that far.
struct DialogOutcome {
    std::string closingText;
    // Not set means that no file was saved, which is not the same as a file saved empty.
    std::optional<Bytes> data, palette;
};

// Runs the conversion in memory: the source is placed in the scripted platform's files and the
// outputs are picked up from there. The planes argument plays no part when tiles is true.
DialogOutcome RunDialogProgram(bool tiles, const Bytes& source, int planes, const std::string& paletteAnswer) {
    ScriptedPlatform platform;
    platform.files["/in/picture.bmp"] = source;
    platform.answers = {"/in/picture.bmp", "/out/data.bin", paletteAnswer, "/out/palette.bin"};
    if (!tiles) {
        // The planar program asks for the plane count straight after the source, so that answer
        // goes in at position 1, before the data path. A wrong position would shift the answers
        // that follow.
        platform.answers.insert(platform.answers.begin() + 1, std::to_string(planes));
    }
    ConvertOneFile(tiles ? tileconv::Profile() : planeconv::Profile(), platform);
    DialogOutcome outcome{Stripped(platform.LastCall().text), {}, {}};
    // contains is asked first because operator[] would add an empty entry, and a file that was
    // never saved would then look like one saved empty.
    if (platform.files.contains("/out/data.bin")) outcome.data = platform.files["/out/data.bin"];
    if (platform.files.contains("/out/palette.bin")) outcome.palette = platform.files["/out/palette.bin"];
    return outcome;
}

// The same source through bmpconv; its stderr message (or "Done!") and files.
DialogOutcome RunCommandLine(bool tiles, const Bytes& source, int planes, const std::string& paletteAnswer) {
    ScratchFolder folder;
    folder.Write("picture.bmp", source);
    // For planes, the insertion after the command makes, for instance: planes -d 4 --low-bits -p
    // 12 picture.bmp.
    Lines args{tiles ? "tiles" : "planes", "-p", paletteAnswer, "picture.bmp"};
    if (!tiles) {
        // The dialog programs keep the low bits of an index that needs more planes.
        args.insert(args.begin() + 1, {"-d", std::to_string(planes), "--low-bits"});
    }
    const CliRun run = RunCli(args, folder.Root());
    DialogOutcome outcome;
    // Success is taken as "Done!" just when stderr is silent as well. A failure must be status 1
    // with a single line that carries the source's name; its prefix is cut off to leave the
    // message. Whatever else happens becomes a text that no dialog shows, so the comparison fails
    // and prints the status.
    if (run.status == 0 && run.errorLines.empty()) {
        outcome.closingText = Stripped(std::string(messages::kDone));
    } else if (run.status == 1 && run.errorLines.size() == 1 &&
               run.errorLines[0].rfind("bmpconv: picture.bmp: ", 0) == 0) {
        outcome.closingText = run.errorLines[0].substr(std::string("bmpconv: picture.bmp: ").size());
    } else {
        outcome.closingText = "unexpected: status " + std::to_string(run.status);
    }
    // The outputs take the source's name up to its dot, and the palette's name holds the answer:
    // picture_12bit_palette.bin or picture_24bit_palette.bin.
    const std::string dataName = tiles ? "picture_tiles.bin" : "picture_bitplanes.bin";
    const std::string paletteName = "picture_" + paletteAnswer + "bit_palette.bin";
    if (IsRegularFile(folder.Path(dataName))) outcome.data = ReadFileBytes(folder.Path(dataName));
    if (IsRegularFile(folder.Path(paletteName))) outcome.palette = ReadFileBytes(folder.Path(paletteName));
    return outcome;
}

// bmpconv's message: the dialog program's text, then what was found in
// parentheses (checked on its own in the command-line table).
std::string WithoutFound(const std::string& text) {
    // "Error! Image width must be multiples of 8 pixels! (width 12)" loses " (width 12)". A text
    // that does not end in a parenthesis comes back whole.
    const auto open = text.find(" (");
    return open != std::string::npos && text.back() == ')' ? text.substr(0, open) : text;
}

// The outputs must be equal for failures as well as for successes. A source whose dialog run saves
// its data file before the fault would therefore not pass here, since bmpconv leaves nothing.
void ExpectSameOutcome(const DialogOutcome& dialog, const DialogOutcome& cli, bool converted) {
    EXPECT_EQ(WithoutFound(cli.closingText), dialog.closingText);
    EXPECT_EQ(cli.data, dialog.data);
    EXPECT_EQ(cli.palette, dialog.palette);
    // bmpconv writes nothing for a file that fails, where the dialog
    // programs may have saved the data file before the fault.
    EXPECT_EQ(cli.data.has_value(), converted);
    EXPECT_EQ(cli.palette.has_value(), converted);
}

// --- the same bytes and messages as the dialog programs -----------------

TEST(SameAsDialogPrograms, InteropPicturesAtEveryDepthAndBothPalettes) {
    for (int depth = 1; depth <= 8; ++depth) {
        const std::string name = "random" + std::to_string(depth);
        SCOPED_TRACE(name);
        const Bytes source = ReadFileBytes(Interop(name + ".bmp"));
        // Both palette forms are run because the palette answer changes the option, the file name
        // and the bytes at once.
        for (const std::string palette : {"12", "24"}) {
            const DialogOutcome dialog = RunDialogProgram(false, source, depth, palette);
            const DialogOutcome cli = RunCommandLine(false, source, depth, palette);
            ExpectSameOutcome(dialog, cli, true);
            // The two programs could agree and both be wrong, so the planes are also held against
            // the stored reference. An output that is not set compares unequal to it.
            EXPECT_EQ(cli.data, ReadFileBytes(Interop(name + ".raw")));
        }
        // Tiles have no depth, so one run for each picture will do; the 0 is not used.
        ExpectSameOutcome(RunDialogProgram(true, source, 0, "12"), RunCommandLine(true, source, 0, "12"), true);
    }
}

struct BadSource {
    const char* name;
    Bytes bytes;
    // Whether each command is expected to convert the source. They differ because planes needs a
    // width that is a multiple of 8, while tiles needs both sides to be multiples of 16.
    bool planesConverts;
    bool tilesConverts;
    // Set for a file that bmpconv reads as a kind the dialog programs do
    // not, and still refuses: its message instead of theirs.
    const char* bmpconvText = nullptr;
};

Bytes Patched32(Bytes bytes, std::size_t offset, std::uint32_t value) {
    PutU32(bytes, offset, value);
    return bytes;
}

Bytes Cut(Bytes bytes, std::size_t length) {
    bytes.resize(length);
    return bytes;
}

std::vector<BadSource> BadSources() {
    const Bytes good = BuildBitmap({.width = 16, .height = 16});
    Bytes eightBits24 = good;
    // Changes the header's bits a pixel alone; the pixel rows stay those of an 8-bit picture, so
    // the file is too short for what it claims.
    PutU16(eightBits24, 28, 24);
    // The good file is 54 + 1024 + 256 = 1334 bytes, with its pixels from byte 1078. Read as
    // 24-bit, its 16 rows need 48 bytes each, and 1078 + 768 is 1846. With height -32 the rows
    // need 512 bytes, and 1078 + 512 is 1590. A width of 24 divides by 8 but not by 16, so planes
    // converts it and tiles does not.
    return {
        {"Empty", {}, false, false},
        {"OneByte", {'B'}, false, false},
        {"TwoBytes", {'B', 'M'}, false, false},
        {"FiftyFourBytes", Cut(good, 54), false, false},
        {"PixelRowsCutShort", Cut(good, good.size() - 1), false, false},
        {"OffsetPastTheEnd", Patched32(good, 10, 5000), false, false},
        {"SizeOverflows32Bits", Patched32(Patched32(good, 18, 65536), 22, 65536), false, false},
        // Read as 24-bit colour, whose rows need three times the bytes.
        {"TwentyFourBits", eightBits24, false, false,
         "Error! Pixel data runs past the end of the file! (1846 bytes needed, 1334 in the file)"},
        {"Compressed", Patched32(good, 30, 4), false, false,
         "Error! Pic must have no compression! (compression 4 with 8 bits a pixel)"},
        {"WidthTwelve", BuildBitmap({.width = 12, .height = 16}), false, false},
        {"WidthTwentyFour", BuildBitmap({.width = 24, .height = 16}), true, false},
        {"HeightZero", BuildBitmap({.width = 16, .height = 0}), false, false},
        // Read top-down: 32 rows of 16 bytes.
        {"HeightMinus32", Patched32(good, 22, static_cast<std::uint32_t>(-32)), false, false,
         "Error! Pixel data runs past the end of the file! (1590 bytes needed, 1334 in the file)"},
        {"BothSizesMinus16", Patched32(Patched32(good, 18, static_cast<std::uint32_t>(-16)), 22,
                                       static_cast<std::uint32_t>(-16)), true, true},
        {"OddHeightPlanes", BuildBitmap({.width = 8, .height = 3}), true, false},
    };
}

TEST(SameAsDialogPrograms, BadSourcesGiveTheSameMessages) {
    for (const BadSource& source : BadSources()) {
        SCOPED_TRACE(source.name);
        // The palette form goes with the command, 12 for tiles and 24 for planes, so both forms
        // also pass through the failing paths.
        for (const bool tiles : {false, true}) {
            const DialogOutcome dialog = RunDialogProgram(tiles, source.bytes, 4, tiles ? "12" : "24");
            const DialogOutcome cli = RunCommandLine(tiles, source.bytes, 4, tiles ? "12" : "24");
            if (source.bmpconvText != nullptr) {
                // Makes sure that the separate text is still needed: if the dialog program ever
                // gave the same message, the entry should lose its bmpconvText and be compared in
                // full.
                EXPECT_NE(dialog.closingText, source.bmpconvText);
                EXPECT_EQ(cli.closingText, source.bmpconvText);
                EXPECT_FALSE(cli.data || cli.palette);
            } else {
                ExpectSameOutcome(dialog, cli, tiles ? source.tilesConverts : source.planesConverts);
            }
        }
    }
}

// --- bmpconv's own layouts, against the reference ------------------------

// A picture whose every pixel and colour differ from their neighbours'.
BitmapSpec Picture(std::int32_t width, std::int32_t height) {
    BitmapSpec spec{.width = width, .height = height};
    for (std::int32_t i = 0; i < width * height; ++i) {
        // A step to the right adds 37, and a step down adds 37 x width + 11: for width 48 that is
        // 1787, or 251 modulo 256. Neither is 0, so a pixel put in its neighbour's place changes
        // the output.
        spec.topDownPixels.push_back(static_cast<std::uint8_t>((i * 37 + i / width * 11) % 256));
    }
    return spec;
}

struct LayoutCase {
    const char* name;
    Lines args;  // before the file
    std::string dataName;
    // Works out the expected data file from the top-down pixels and the size, by the reference
    // code and not by the converter.
    std::function<Bytes(const Bytes& topDown, std::int64_t w, std::int64_t h)> expected;
};

TEST(Layouts, InterleavedPlanesAndSquareTilesMatchTheReference) {
    // The picture uses indexes up to 255, so depths 1 and 3 need --low-bits to be accepted; depth
    // 8 holds them all. Short and long forms of the options are mixed so that both are used.
    const std::vector<LayoutCase> cases = {
        {"Interleaved1", {"planes", "-i", "-d", "1", "--low-bits"}, "p_bitplanes.bin",
         [](const Bytes& t, auto w, auto h) { return reference::InterleavedPlanes(t, w, h, 1); }},
        {"Interleaved3", {"planes", "--interleaved", "--depth=3", "--low-bits"}, "p_bitplanes.bin",
         [](const Bytes& t, auto w, auto h) { return reference::InterleavedPlanes(t, w, h, 3); }},
        {"Interleaved8", {"planes", "-i", "-d", "8"}, "p_bitplanes.bin",
         [](const Bytes& t, auto w, auto h) { return reference::InterleavedPlanes(t, w, h, 8); }},
        {"Tiles8", {"tiles", "-s", "8"}, "p_tiles.bin",
         [](const Bytes& t, auto w, auto h) { return reference::SquareTiles(t, w, h, 8); }},
        {"Tiles16", {"tiles", "--size", "16"}, "p_tiles.bin",
         [](const Bytes& t, auto w, auto h) { return reference::SquareTiles(t, w, h, 16); }},
    };
    // 48 x 40: three 16-wide tile columns, five 8-high tile rows, six groups a row.
    for (const auto& [width, height] : {std::pair{48, 40}, std::pair{64, 32}, std::pair{8, 8}}) {
        const BitmapSpec spec = Picture(width, height);
        for (const LayoutCase& c : cases) {
            // Heights 40 and 8 are not multiples of 16 and bmpconv would rightly refuse them, so
            // the 16 x 16 layout is compared on the 64 x 32 picture alone.
            if (c.dataName == "p_tiles.bin" && c.args.back() == "16" && height % 16 != 0) {
                continue;
            }
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(width) + "x" + std::to_string(height));
            ScratchFolder folder;
            folder.Write("p.bmp", BuildBitmap(spec));
            Lines args = c.args;
            args.push_back("p.bmp");
            const CliRun run = RunCli(args, folder.Root());
            ASSERT_EQ(run.status, 0) << (run.errorLines.empty() ? "" : run.errorLines[0]);
            // The reference gets the pixels top row first, whereas the file built from the same
            // spec stores its rows bottom-up.
            EXPECT_EQ(ReadFileBytes(folder.Path(c.dataName)), c.expected(TopDownPixelsOf(spec), width, height));
        }
    }
}

TEST(Layouts, EightByEightRuleHasItsOwnText) {
    ScratchFolder folder;
    folder.Write("odd.bmp", BuildBitmap({.width = 16, .height = 12}));
    // Height 12 fits neither tile size, while width 16 fits both, so each message must name its
    // own block size and the height alone.
    const CliRun run = RunCli({"tiles", "-s", "8", "odd.bmp"}, folder.Root());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errorLines, Lines{"bmpconv: odd.bmp: Error! Image cannot be divided evenly into 8x8 blocks (height 12)"});
    const CliRun sixteen = RunCli({"tiles", "odd.bmp"}, folder.Root());
    EXPECT_EQ(sixteen.errorLines, Lines{"bmpconv: odd.bmp: Error! Image cannot be divided evenly into 16x16 blocks (height 12)"});
    // The source is still the one file in the folder: neither refused run left an output behind.
    EXPECT_EQ(folder.Names(), Lines{"odd.bmp"});
}

// --- PNG input -----------------------------------------------------------

struct PngCase {
    const char* name;
    int bitDepth;
    // May be fewer than the bit depth could address, such as 200 at depth 8. The entries past the
    // end must then come out black in the saved palette.
    std::size_t paletteEntries;
    bool interlaced;
    bool withTransparency;
};

TEST(PngInput, IndexedPngsGiveTheBytesOfTheSamePictureAsABitmap) {
    const std::vector<PngCase> cases = {
        {"Depth1", 1, 2, false, false},  {"Depth2", 2, 4, false, true},  {"Depth4", 4, 16, false, false},
        {"Depth8", 8, 256, false, false}, {"Depth8ShortPalette", 8, 200, false, true},
        {"Depth4Interlaced", 4, 9, true, false}, {"Depth8Interlaced", 8, 256, true, false},
    };
    // 40 divides by 8 but not by 16, which is why the tiles below are asked for with -s 8.
    const std::uint32_t width = 40, height = 24;
    for (const PngCase& c : cases) {
        SCOPED_TRACE(c.name);
        PngSpec png{.width = width, .height = height, .bitDepth = c.bitDepth, .interlaced = c.interlaced};
        for (std::size_t i = 0; i < c.paletteEntries; ++i) {
            // Green falls by one with each entry, so no two entries are the same colour and a
            // shifted palette shows.
            png.palette.push_back({static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(255 - i),
                                   static_cast<std::uint8_t>(i * 13 + 5)});
        }
        if (c.withTransparency) png.transparency = {0, 128};
        // Every pixel an index of the palette, spread over all of it.
        for (std::uint32_t i = 0; i < width * height; ++i) {
            // The modulo keeps each index inside the palette. Adding the row number shifts the
            // pattern from row to row, so rows in the wrong order do not go unnoticed.
            png.topDownIndexes.push_back(static_cast<std::uint8_t>((i * 31 + i / width) % c.paletteEntries));
        }
        const std::optional<Bytes> file = MakePng(png);
        ASSERT_TRUE(file) << "the PNG library refused the fixture";
        // Eight bytes of signature, eight of chunk length and type, then the interlace method as
        // the thirteenth byte of IHDR's data: 8 + 8 + 12 = 28. This proves that the fixture really
        // is interlaced where the case says so.
        ASSERT_EQ((*file)[28], c.interlaced ? 1 : 0) << "IHDR's interlace method";

        // The bitmap of the same picture: its colour table from PLTE, zero past it.
        BitmapSpec bitmap{.width = static_cast<std::int32_t>(width), .height = static_cast<std::int32_t>(height),
                          .topDownPixels = png.topDownIndexes, .colourTable = Bytes(1024, 0)};
        for (std::size_t i = 0; i < png.palette.size(); ++i) {
            // PNG stores red, green, blue; a bitmap's colour table stores blue, green, red and a
            // fourth byte that stays 0 here.
            bitmap.colourTable[4 * i] = png.palette[i][2];
            bitmap.colourTable[4 * i + 1] = png.palette[i][1];
            bitmap.colourTable[4 * i + 2] = png.palette[i][0];
        }
        const Bytes bitmapFile = BuildBitmap(bitmap);

        ScratchFolder folder;
        folder.Write("pic.png", *file);
        // Five planes cannot hold the indexes of the larger palettes, so the low bits are asked
        // for, and the reference is worked out for five planes too.
        ASSERT_EQ(RunCli({"planes", "-d", "5", "--low-bits", "-p", "24", "pic.png"}, folder.Root()).status, 0);
        EXPECT_EQ(ReadFileBytes(folder.Path("pic_bitplanes.bin")),
                  reference::Planes(png.topDownIndexes, width, height, 5));
        EXPECT_EQ(ReadFileBytes(folder.Path("pic_24bit_palette.bin")), reference::Palette(bitmapFile, false));
        ASSERT_EQ(RunCli({"tiles", "-s", "8", "pic.png"}, folder.Root()).status, 0);
        EXPECT_EQ(ReadFileBytes(folder.Path("pic_tiles.bin")),
                  reference::SquareTiles(png.topDownIndexes, width, height, 8));
        EXPECT_EQ(ReadFileBytes(folder.Path("pic_12bit_palette.bin")), reference::Palette(bitmapFile, true));
    }
}

// Five files in one run: two that convert and three that are refused, each for its own reason. The
// run must carry on past a refused file and still end with status 1.
TEST(PngInput, DamagedPngsOrPngsThatBreakARuleAreRefusedAndColourOnesConverted) {
    ScratchFolder folder;
    // In PNG, colour type 0 is grey and 2 is red, green and blue. Neither has a palette, so
    // bmpconv has to make one from the colours it finds.
    const auto grey = MakePng({.width = 16, .height = 16, .bitDepth = 8, .colourType = 0,
                               .topDownIndexes = Bytes(256, 9)});
    const auto rgb = MakePng({.width = 16, .height = 16, .bitDepth = 8, .colourType = 2,
                              .topDownIndexes = Bytes(3 * 256, 9)});
    // A sound PNG whose width breaks the rule for planes. The two damaged files are made from it,
    // so they must be refused as damaged before the width is considered.
    const auto narrow = MakePng({.width = 12, .height = 16, .bitDepth = 8, .palette = {{1, 2, 3}},
                                 .topDownIndexes = Bytes(12 * 16, 0)});
    ASSERT_TRUE(grey && rgb && narrow);
    Bytes badCrc = *narrow;
    badCrc[29] ^= 0xFF;  // IHDR's CRC
    Bytes cut = *narrow;
    // IEND takes the last 12 bytes of the file, so the other 8 come off the end of the chunk
    // before it.
    cut.resize(cut.size() - 20);  // IDAT and IEND cut short
    folder.Write("grey.png", *grey);
    folder.Write("rgb.png", *rgb);
    folder.Write("narrow.png", *narrow);
    folder.Write("badcrc.png", badCrc);
    folder.Write("cut.png", cut);
    const CliRun run = RunCli({"planes", "grey.png", "rgb.png", "narrow.png", "badcrc.png", "cut.png"}, folder.Root());
    EXPECT_EQ(run.status, 1);
    ASSERT_EQ(run.errorLines.size(), 3U);
    EXPECT_EQ(run.errorLines[0], "bmpconv: narrow.png: Error! Image width must be multiples of 8 pixels! (width 12)");
    // Just the beginning is compared, because the rest of the line depends on how the damage was
    // found.
    EXPECT_EQ(run.errorLines[1].rfind("bmpconv: badcrc.png: damaged PNG: ", 0), 0U) << run.errorLines[1];
    EXPECT_EQ(run.errorLines[2].rfind("bmpconv: cut.png: damaged PNG: ", 0), 0U) << run.errorLines[2];
    // The colour pictures, of one colour each, take index 0 everywhere: one
    // bitplane of zeros.
    EXPECT_EQ(ReadFileBytes(folder.Path("grey_bitplanes.bin")), Bytes(2 * 16, 0));
    EXPECT_EQ(ReadFileBytes(folder.Path("rgb_bitplanes.bin")), Bytes(2 * 16, 0));
    // Five sources, and two outputs for each of the two that converted.
    EXPECT_EQ(folder.Names().size(), 9U) << "nothing written for the refused files";
}

// --- every kind of indexed picture ------------------------------------------

std::string DecoderData(const std::string& name) { return std::string(BMPCONV_DECODER_DATA_DIR) + "/" + name; }

// The indexes that eight planes, plane after plane, hold.
Bytes IndexesOfPlanes(const Bytes& planes, std::size_t width, std::size_t height) {
    Bytes indexes(width * height, 0);
    // Rows follow each other without padding, so the width must be a multiple of 8 for i / 8 to
    // find the right byte.
    const std::size_t planeBytes = width / 8 * height;
    for (std::size_t plane = 0; plane < 8; ++plane) {
        for (std::size_t i = 0; i < indexes.size(); ++i) {
            // Pixel 10 is in byte 1 of a plane, at bit 7 - 2 = 5, since the leftmost pixel is the
            // highest bit. Its bit from plane 3 adds 8 to the index.
            const std::uint8_t byte = planes[plane * planeBytes + i / 8];
            indexes[i] |= static_cast<std::uint8_t>(((byte >> (7 - i % 8)) & 1U) << plane);
        }
    }
    return indexes;
}

// Writes one 16-colour picture in a range of BMP and IFF forms and expects the same planes, tiles
// and palettes from each. The expected bytes come from the reference code, so a fault shared by
// all the readers would still be seen.
TEST(PictureKinds, IndexedPicturesOfEveryKindGiveTheBytesOfTheSamePictureAsABitmap) {
    constexpr std::size_t kWidth = 32, kHeight = 16;
    std::vector<std::uint8_t> indexes;
    // Indexes stay below 16 because several of the forms store four bits a pixel or four planes.
    for (std::size_t i = 0; i < kWidth * kHeight; ++i) indexes.push_back(static_cast<std::uint8_t>((i * 7 + i / kWidth) % 16));
    // The same 16 colours in the three layouts that the forms need: blue, green, red and a zero
    // byte for Windows bitmaps; blue, green, red alone for the 12-byte OS/2 header, filled out to
    // 256 entries; and red, green, blue for IFF.
    Bytes bgr0, os2Table(3 * 256, 0), rgb;
    for (std::uint8_t i = 0; i < 16; ++i) {
        const std::uint8_t red = static_cast<std::uint8_t>(i * 16 + 3), green = static_cast<std::uint8_t>(250 - i * 9),
                           blue = static_cast<std::uint8_t>(i * 37);
        bgr0.insert(bgr0.end(), {blue, green, red, 0});
        std::copy_n(std::begin({blue, green, red}), 3, os2Table.begin() + 3 * i);
        rgb.insert(rgb.end(), {red, green, blue});
    }
    Bytes packed4;  // two pixels a byte, rows of 16 bytes
    // The left pixel goes into the high four bits. 32 pixels make 16 bytes, already a multiple of
    // the four that a bitmap row is padded to.
    for (std::size_t i = 0; i < indexes.size(); i += 2) packed4.push_back(static_cast<std::uint8_t>(indexes[i] << 4 | indexes[i + 1]));
    Bytes bottomUp8;
    // Bitmaps with a positive height store the bottom row first. y is unsigned, so it is tested
    // before it is decremented; a loop on y >= 0 would never end.
    for (std::size_t y = kHeight; y-- > 0;) bottomUp8.insert(bottomUp8.end(), indexes.begin() + static_cast<std::ptrdiff_t>(y * kWidth), indexes.begin() + static_cast<std::ptrdiff_t>((y + 1) * kWidth));
    const std::int32_t w = kWidth, h = kHeight;
    // The file with the negative height takes the packed rows as they are, top row first. The
    // 64-byte OS/2 header has a positive height, so its rows are turned over. One IFF has a fifth
    // plane that the indexes never set, and chunky.iff holds whole bytes instead of planes.
    const std::vector<std::pair<std::string, Bytes>> sources = {
        {"rle8.bmp", BuildBmp({.width = w, .height = h, .compression = 1, .coloursUsed = 16, .table = bgr0,
                               .pixels = EncodeRle(indexes, kWidth, kHeight, 8)})},
        {"rle4.bmp", BuildBmp({.width = w, .height = h, .bits = 4, .compression = 2, .table = bgr0,
                               .pixels = EncodeRle(indexes, kWidth, kHeight, 4)})},
        {"topdown4.bmp", BuildBmp({.width = w, .height = -h, .bits = 4, .table = bgr0, .pixels = packed4})},
        {"os2.bmp", BuildBmp({.headerSize = 12, .width = w, .height = h, .table = os2Table, .pixels = bottomUp8})},
        {"os2v2.bmp", BuildBmp({.headerSize = 64, .width = w, .height = h, .bits = 4, .coloursUsed = 16, .table = bgr0,
                                .pixels = [&] {
                                    Bytes bottomUp;
                                    for (std::size_t y = kHeight; y-- > 0;) bottomUp.insert(bottomUp.end(), packed4.begin() + static_cast<std::ptrdiff_t>(y * 16), packed4.begin() + static_cast<std::ptrdiff_t>((y + 1) * 16));
                                    return bottomUp;
                                }()})},
        {"planes.iff", BuildIff({.width = kWidth, .height = kHeight, .planes = 4, .compression = 1, .colourMap = rgb,
                                 .topDownIndexes = indexes})},
        {"fiveplanes.iff", BuildIff({.width = kWidth, .height = kHeight, .planes = 5, .colourMap = rgb,
                                     .topDownIndexes = indexes})},
        {"chunky.iff", BuildIff({.chunky = true, .width = kWidth, .height = kHeight, .planes = 8, .compression = 1,
                                 .colourMap = rgb, .topDownIndexes = indexes})},
    };
    // The same picture as the dialog programs' bitmap: the colour table
    // black past the 16 colours.
    Bytes table(1024, 0);
    std::copy(bgr0.begin(), bgr0.end(), table.begin());
    const Bytes bitmap = BuildBitmap({.width = w, .height = h, .topDownPixels = indexes, .colourTable = table});
    for (const auto& [name, bytes] : sources) {
        SCOPED_TRACE(name);
        ScratchFolder folder;
        folder.Write(name, bytes);
        // No --low-bits is needed: the highest index is 15, which fits in five planes, and the
        // fifth comes out as zeros.
        const CliRun planes = RunCli({"planes", "-d", "5", "-p", "24", name}, folder.Root());
        ASSERT_EQ(planes.status, 0) << (planes.errorLines.empty() ? "" : planes.errorLines[0]);
        const std::string base = name.substr(0, name.find('.'));
        EXPECT_EQ(ReadFileBytes(folder.Path(base + "_bitplanes.bin")), reference::Planes(indexes, w, h, 5));
        EXPECT_EQ(ReadFileBytes(folder.Path(base + "_24bit_palette.bin")), reference::Palette(bitmap, false));
        ASSERT_EQ(RunCli({"tiles", name}, folder.Root()).status, 0);
        EXPECT_EQ(ReadFileBytes(folder.Path(base + "_tiles.bin")), reference::SquareTiles(indexes, w, h, 16));
        EXPECT_EQ(ReadFileBytes(folder.Path(base + "_12bit_palette.bin")), reference::Palette(bitmap, true));
    }
}

// Compares colours and not indexes, because a tool may number its palette in its own way and still
// hold the same picture. Planes and palette are put together again here and held against the
// model's pixels.
TEST(PictureKinds, PicturesFromRealToolsConvertToTheirModelsColours) {
    const ModelPicture model = ReadModelPicture(DecoderData("wide.pam"));
    // The loop below steps through the model by pixel number, so its size has to be right before
    // it is read.
    ASSERT_EQ(model.rgba.size(), std::size_t{model.width} * model.height * 4);
    for (const std::string name : {"im_wide_rle8.bmp", "nb_wide.iff"}) {
        SCOPED_TRACE(name);
        ScratchFolder folder;
        folder.Write(name, ReadFileBytes(DecoderData(name)));
        ASSERT_EQ(RunCli({"planes", "-d", "8", "-p", "24", name}, folder.Root()).status, 0);
        const std::string base = name.substr(0, name.find('.'));
        const Bytes indexes =
            IndexesOfPlanes(ReadFileBytes(folder.Path(base + "_bitplanes.bin")), model.width, model.height);
        const Bytes palette = ReadFileBytes(folder.Path(base + "_24bit_palette.bin"));
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < indexes.size(); ++i) {
            // Red, green and blue are compared; the model's fourth byte, its alpha, is passed
            // over, as the palette has nothing to match it. Counting the wrong pixels gives one
            // failure for a picture instead of one for each pixel.
            wrong += !std::equal(palette.begin() + 3 * indexes[i], palette.begin() + 3 * indexes[i] + 3,
                                 model.rgba.begin() + static_cast<std::ptrdiff_t>(4 * i));
        }
        EXPECT_EQ(wrong, 0U);
    }
}

// --- memory ----------------------------------------------------------------

// A build with AddressSanitizer reserves its shadow memory up front, more
// than any address-space limit lets through, and its memory figures are its
// own: these runs mean something only without it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The test of __has_feature stands in an #if of its own, since a compiler that lacks it could not
// parse the call even behind a false defined() on the same line.
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// A small file can claim a huge picture. Such a claim must be refused from the sizes alone, before
// memory is taken for it, and a true picture that is too large must fail by itself without harming
// the files converted beside it.
TEST(Memory, BombsAreRefusedCheaplyAndAFileWithoutRoomFailsAloneUnderALimit) {
    if (kAddressSanitizer) {
        GTEST_SKIP() << "an address-space limit leaves AddressSanitizer no room for its shadow memory";
    }
    ScratchFolder folder;
    // 46336 x 46336 is 2147024896, just under 2^31, so the pixel count does not overflow a signed
    // 32-bit number and cannot be what gives the file away.
    const Bytes bomb = MakePngBomb(46336);
    ASSERT_EQ(bomb.size(), 849U);
    folder.Write("pngbomb.png", bomb);
    Bytes ilbmBomb = BuildIff({.width = 16, .height = 2, .planes = 8, .compression = 1,
                               .topDownIndexes = std::vector<std::uint8_t>(32, 1)});
    // BMHD's data starts at byte 20, after 12 bytes of FORM header and 8 of chunk header, with the
    // width and then the height, two bytes each. Both bytes of a value are set to 0xB4, and 0xB4B4
    // is 46260.
    for (const std::size_t at : {20U, 22U}) ilbmBomb[at] = ilbmBomb[at + 1] = 0xB4;  // 46260 x 46260
    folder.Write("ilbmbomb.iff", ilbmBomb);
    // A true picture of 16384 x 16384 blank pixels: 256 MiB of indexes.
    Bytes blankRows;
    // In 8-bit run-length coding the pair 0, 0 ends a row, so two bytes stand for 16384 blank
    // pixels and the pixel data is just 32 KiB.
    for (int y = 0; y < 16384; ++y) blankRows.insert(blankRows.end(), {0, 0});
    folder.Write("huge.bmp", BuildBmp({.width = 16384, .height = 16384, .compression = 1, .pixels = blankRows}));
    folder.Write("good.bmp", ReadFileBytes(Interop("random8.bmp")));
    const std::optional<Bytes> png = MakePng({.width = 16, .height = 8, .bitDepth = 4, .palette = {{1, 2, 3}},
                                              .topDownIndexes = Bytes(128, 0)});
    ASSERT_TRUE(png);
    folder.Write("small.png", *png);
    // The limit of 256 MiB covers the whole address space of the program, so the indexes of
    // huge.bmp cannot fit beside its code and stacks. Good files stand between and after the bad
    // ones, and two jobs run at once, to show that one file's failure stays its own.
    const CliRun run = RunCli({"planes", "-d", "8", "-j", "2", "pngbomb.png", "good.bmp", "huge.bmp", "ilbmbomb.iff", "small.png"},
                              folder.Root(), {.addressSpaceLimit = 256LL << 20});
    EXPECT_EQ(run.status, 1);
    // The byte counts are worked out from the fixtures. From the PNG's 849 bytes go 8 of
    // signature, 25 of IHDR and 42 more outside the image data, which leaves 774. From the IFF go
    // 12 of FORM header, 28 of BMHD and 8 of BODY's own header. The lines come in the order of the
    // arguments.
    EXPECT_EQ(run.errorLines,
              (Lines{"bmpconv: pngbomb.png: damaged PNG: " + std::to_string(bomb.size() - 8 - 25 - 18 - 24) +
                         " bytes of image data cannot hold 46336 x 46336 pixels",
                     "bmpconv: huge.bmp: Cant create work buffer!",
                     "bmpconv: ilbmbomb.iff: damaged ILBM: a BODY of " + std::to_string(ilbmBomb.size() - 12 - 28 - 8) +
                         " bytes cannot hold 46260 x 46260 pixels"}));
    EXPECT_EQ(ReadFileBytes(folder.Path("good_bitplanes.bin")), ReadFileBytes(Interop("random8.raw")));
    EXPECT_TRUE(IsRegularFile(folder.Path("good_12bit_palette.bin")));
    // 16 x 8 pixels in eight planes take 128 bytes, all zero because the picture uses index 0
    // throughout.
    EXPECT_EQ(ReadFileBytes(folder.Path("small_bitplanes.bin")), Bytes(128, 0));

    // Run again without a limit, so that a large allocation would succeed and show in the peak
    // instead of being refused.
    const CliRun bombAlone = RunCli({"planes", "pngbomb.png"}, folder.Root(), {.measurePeakMemory = true});
    EXPECT_EQ(bombAlone.status, 1);
    // A measurement that was not taken could read as 0 and pass the upper bound, so the figure
    // must first be above zero.
    EXPECT_GT(bombAlone.peakMemoryKiB, 0);
    EXPECT_LT(bombAlone.peakMemoryKiB, 16 * 1024);
}

// --- the preview -----------------------------------------------------------

TEST(Preview, ShowsThePictureDecodedFromTheOutputsInTheirColours) {
    struct Case {
        Lines args;
        // What the outputs keep of the picture: the number of planes that hold an index and the
        // precision of the palette. The expected colours are worked out from these two.
        int planes;
        bool twelveBit;
    };
    const std::vector<Case> cases = {
        {{"planes", "--preview"}, 8, true},
        {{"planes", "--preview", "-d", "3", "--low-bits", "-p", "24"}, 3, false},
        {{"planes", "--preview", "-i", "-d", "5", "--low-bits"}, 5, true},
        {{"tiles", "--preview", "-p", "24"}, 8, false},
        {{"tiles", "--preview", "-s", "8"}, 8, true},
    };
    // Both sides are multiples of 16, so the same picture serves planes and both tile sizes.
    const BitmapSpec spec = Picture(32, 48);
    const Bytes bitmapFile = BuildBitmap(spec);
    const Bytes topDown = TopDownPixelsOf(spec);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        ScratchFolder folder;
        folder.Write("pic.bmp", bitmapFile);
        Lines args = c.args;
        args.push_back("pic.bmp");
        ASSERT_EQ(RunCli(args, folder.Root()).status, 0);
        const std::optional<DecodedRgb> preview = DecodePngToRgb(ReadFileBytes(folder.Path("pic_preview.png")));
        ASSERT_TRUE(preview);
        ASSERT_EQ(preview->width, 32U);
        ASSERT_EQ(preview->height, 48U);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < topDown.size(); ++i) {
            // The expected colour is worked out from the source's index and what the outputs can
            // hold. With -d 3 and --low-bits, index 13 leaves 5 in the planes, so a preview drawn
            // from the source instead of the outputs would show the wrong colour.
            const auto colour = reference::PreviewColour(bitmapFile, topDown[i], c.planes, c.twelveBit);
            wrong += !std::equal(colour.begin(), colour.end(), preview->rgb.begin() + static_cast<std::ptrdiff_t>(3 * i));
        }
        EXPECT_EQ(wrong, 0U);
    }
}

// --- the command line ------------------------------------------------------

struct CommandCase {
    const char* name;
    Lines args;
    // 0 when the files convert, 1 when at least one file fails and 2 for a usage error.
    int status;
    Lines errorLines;  // a line ending in "*" matches any line it begins
    Lines filesAfter;  // besides the sources
};

bool LinesMatch(const Lines& expected, const Lines& actual) {
    if (expected.size() != actual.size()) return false;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // The star counts at the end of an expected line and nowhere else. The number of lines
        // must match as well, so an extra message is a failure even where the lines before it fit.
        const std::string& e = expected[i];
        const bool prefix = !e.empty() && e.back() == '*';
        if (prefix ? actual[i].rfind(e.substr(0, e.size() - 1), 0) != 0 : actual[i] != e) return false;
    }
    return true;
}

TEST(CommandLine, StatusMessagesAndFiles) {
    // The usage text that follows a usage error, line by line. Most lines are matched by their
    // beginning, so options can be added to them, but a new or removed line has to be changed here
    // too.
    const Lines usage = {"usage: bmpconv planes*", "       bmpconv tiles*", "       bmpconv sprites*",
                         "       bmpconv chunky*", "       bmpconv info FILE...", "       bmpconv --help | --version",
                         "COMMON: *", "        [-o DIR]*"};
    const auto usageError = [&](const std::string& first) {
        Lines lines{first};
        lines.insert(lines.end(), usage.begin(), usage.end());
        return lines;
    };
    // The BaseName ends at the first dot, so .hidden.bmp leaves nothing before it.
    const std::string noBaseName = "no BaseName to name the outputs by (give one with -n)";
    // The file lists must be in byte order, as FilesUnder sorts them. A usage error is expected to
    // leave no file at all, even where a good source is named, since it is found before the first
    // conversion. With status 1 the good files among the arguments still get their outputs. Two
    // sources clash when their BaseNames are the same: a.bmp and a.old.bmp both give a, and Logo
    // and logo clash because letter case is set aside.
    const std::vector<CommandCase> cases = {
        {"OneFile", {"planes", "a.bmp"}, 0, {}, {"a_12bit_palette.bin", "a_bitplanes.bin"}},
        {"LongFormsWithEquals", {"planes", "--depth=2", "--low-bits", "--palette=24", "--output=out", "a.bmp"}, 0, {},
         {"out/a_24bit_palette.bin", "out/a_bitplanes.bin"}},
        {"ShortFormsSeparate", {"tiles", "-p", "24", "-o", "out", "-j", "3", "a.bmp", "b.bmp"}, 0, {},
         {"out/a_24bit_palette.bin", "out/a_tiles.bin", "out/b_24bit_palette.bin", "out/b_tiles.bin"}},
        {"DoubleDashEndsOptions", {"planes", "--", "-dash.bmp"}, 0, {},
         {"-dash_12bit_palette.bin", "-dash_bitplanes.bin"}},
        {"DotsInTheName", {"planes", "my.logo.bmp"}, 0, {}, {"my_12bit_palette.bin", "my_bitplanes.bin"}},
        {"Preview", {"tiles", "--preview", "a.bmp"}, 0, {}, {"a_12bit_palette.bin", "a_preview.png", "a_tiles.bin"}},
        {"TheLastOfARepeatedOptionWins", {"planes", "-p", "24", "-o", "nowhere", "-p", "12", "--output=out", "a.bmp"},
         0, {}, {"out/a_12bit_palette.bin", "out/a_bitplanes.bin"}},
        {"MissingOutputFolderIsMadeWithItsParents", {"planes", "-o", "new/deep", "a.bmp"}, 0, {},
         {"new/deep/a_12bit_palette.bin", "new/deep/a_bitplanes.bin"}},
        {"NameGivenForOneFile", {"planes", "-n", "font.v2", "a.bmp"}, 0, {},
         {"font.v2_12bit_palette.bin", "font.v2_bitplanes.bin"}},
        {"NameGivenForAFileWithNoBaseName", {"tiles", "--name=hidden", ".hidden.bmp"}, 0, {},
         {"hidden_12bit_palette.bin", "hidden_tiles.bin"}},
        {"MostJobs", {"planes", "-j", "1024", "a.bmp"}, 0, {}, {"a_12bit_palette.bin", "a_bitplanes.bin"}},
        {"SomeFilesFail", {"planes", "bad.bmp", "a.bmp", "missing.bmp", "w12.bmp"}, 1,
         {"bmpconv: bad.bmp: Error! Not a .BMP format file",
          "bmpconv: missing.bmp: No Source File Selected (No such file or directory)",
          "bmpconv: w12.bmp: Error! Image width must be multiples of 8 pixels! (width 12)"},
         {"a_12bit_palette.bin", "a_bitplanes.bin"}},
        {"TileSidesFound", {"tiles", "-s", "8", "w12.bmp", "h12.bmp"}, 1,
         {"bmpconv: w12.bmp: Error! Image cannot be divided evenly into 8x8 blocks (width 12)",
          "bmpconv: h12.bmp: Error! Image cannot be divided evenly into 8x8 blocks (width 20, height 12)"},
         {}},
        {"HeaderValuesFound", {"planes", "bits2.bmp", "short.bmp"}, 1,
         {"bmpconv: bits2.bmp: Error! Must be 256 colour pic! (2 bits a pixel; bmpconv reads 1, 4, 8, 16, 24 and 32)",
          "bmpconv: short.bmp: Error! Pixel data runs past the end of the file! (1334 bytes needed, 1333 in the "
          "file)"},
         {}},
        {"EmptyFile", {"tiles", "empty.bmp"}, 1, {"bmpconv: empty.bmp: File error (empty)"}, {}},
        {"NotARegularFile", {"planes", "out", "/dev/null"}, 1,
         {"bmpconv: out: No Source File Selected (Is a directory)",
          "bmpconv: /dev/null: No Source File Selected (not a regular file)"},
         {}},
        {"ControlCharactersEscaped", {"planes", "new\nline\t\x01.bmp", "car\rriage.bmp"}, 1,
         {"bmpconv: new\\nline\\t\\x01.bmp: No Source File Selected (No such file or directory)",
          "bmpconv: car\\rriage.bmp: No Source File Selected (No such file or directory)"},
         {}},
        {"UnknownOption", {"planes", "-x", "a.bmp"}, 2, usageError("bmpconv: *"), {}},
        {"DepthTooLarge", {"planes", "-d", "9", "a.bmp"}, 2, usageError("bmpconv: --depth*"), {}},
        {"DepthZero", {"planes", "--depth", "0", "a.bmp"}, 2, usageError("bmpconv: --depth*"), {}},
        {"PaletteSixteen", {"tiles", "-p", "16", "a.bmp"}, 2, usageError("bmpconv: --palette*"), {}},
        {"TileSizeFour", {"tiles", "-s", "4", "a.bmp"}, 2, usageError("bmpconv: --size*"), {}},
        {"InterleavedForTiles", {"tiles", "-i", "a.bmp"}, 2, usageError("bmpconv: *"), {}},
        {"JobsZero", {"planes", "-j", "0", "a.bmp"}, 2, usageError("bmpconv: -j: 1 to 1024 jobs"), {}},
        {"JobsTooMany", {"planes", "--jobs=1025", "a.bmp"}, 2, usageError("bmpconv: -j: 1 to 1024 jobs"), {}},
        {"OutputIsAFile", {"planes", "-o", "a.bmp", "b.bmp"}, 2, usageError("bmpconv: --output: a.bmp: *"), {}},
        {"NoFile", {"planes"}, 2, usageError("bmpconv: FILE*"), {}},
        {"NoCommand", {"a.bmp"}, 2, usageError("bmpconv: a.bmp: no such command (planes, tiles, sprites, chunky or info)"), {}},
        {"UnknownCommand", {"plane", "a.bmp"}, 2, usageError("bmpconv: plane: no such command (planes, tiles, sprites, chunky or info)"), {}},
        {"Nothing", {}, 2, usageError("bmpconv: *"), {}},
        {"StandardInput", {"planes", "a.bmp", "-"}, 2,
         usageError("bmpconv: -: reading standard input is not supported"), {}},
        {"NoBaseName", {"planes", "a.bmp", ".hidden.bmp"}, 2, usageError("bmpconv: .hidden.bmp: " + noBaseName), {}},
        {"NoBaseNameInAFolder", {"planes", "out/.bmp"}, 2, usageError("bmpconv: out/.bmp: " + noBaseName), {}},
        {"NameForTwoFiles", {"planes", "-n", "x", "a.bmp", "b.bmp"}, 2, usageError("bmpconv: --name: one FILE only"),
         {}},
        {"NameEmpty", {"planes", "-n", "", "a.bmp"}, 2, usageError("bmpconv: --name: an empty BaseName"), {}},
        {"NameWithAFolder", {"planes", "-n", "sub/x", "a.bmp"}, 2, usageError("bmpconv: --name: a name, not a path"),
         {}},
        {"SameOutputs", {"planes", "a.bmp", "out/a.png"}, 2,
         usageError("bmpconv: a.bmp and out/a.png would write the same outputs (a_...)"), {}},
        {"SameOutputsByDots", {"tiles", "a.bmp", "b.bmp", "a.old.bmp"}, 2, usageError("bmpconv: a.bmp and a.old.bmp*"),
         {}},
        // The hardware outputs: their files, their faults and their usage errors.
        {"DepthFault", {"planes", "-d", "7", "a.bmp", "four.bmp"}, 1,
         {"bmpconv: a.bmp: index 255 needs 8 bitplanes; -d 7 asked for 7"},
         {"four_12bit_palette.bin", "four_bitplanes.bin"}},
        {"Mask", {"planes", "--mask", "-i", "a.bmp"}, 0, {}, {"a_12bit_palette.bin", "a_bitplanes.bin", "a_mask.bin"}},
        {"MaskInvertedWithPreview", {"planes", "--mask=inverted", "--preview", "a.bmp"}, 0, {},
         {"a_12bit_palette.bin", "a_bitplanes.bin", "a_mask.bin", "a_mask_preview.png", "a_preview.png"}},
        {"MaskOfAnotherForm", {"planes", "--mask=half", "a.bmp"}, 2, usageError("bmpconv: --mask*"), {}},
        {"TileMapWithFlips", {"tiles", "--map", "--flips", "-s", "8", "a.bmp"}, 0, {},
         {"a_12bit_palette.bin", "a_tilemap.bin", "a_tiles.bin"}},
        {"FlipsWithoutMap", {"tiles", "--flips", "a.bmp"}, 2, usageError("bmpconv: --flips requires --map*"), {}},
        {"Sprites", {"sprites", "-t", "--at", "128,44", "four.bmp"}, 0, {}, {"four_12bit_palette.bin", "four_sprites.bin"}},
        {"SpritesHoldTwoPlanes", {"sprites", "a.bmp"}, 1, {"bmpconv: a.bmp: index 255 needs 8 bitplanes; sprites hold 2"}, {}},
        {"AttachedSpritesLowBits", {"sprites", "-a", "--low-bits", "-w", "16", "a.bmp"}, 0, {},
         {"a_12bit_palette.bin", "a_sprites.bin"}},
        {"SpriteStripsMustFit", {"sprites", "-w", "32", "four.bmp"}, 1,
         {"bmpconv: four.bmp: width 16 is not a multiple of the sprite width 32"}, {}},
        {"SpritesPastVstop", {"sprites", "--at", "0,500", "four.bmp"}, 1,
         {"bmpconv: four.bmp: VSTOP 516 (Y 500 + height 16) is past 511"}, {}},
        {"SpriteWidth24", {"sprites", "-w", "24", "four.bmp"}, 2, usageError("bmpconv: --width*"), {}},
        {"SpritePositionNotXY", {"sprites", "--at", "12", "four.bmp"}, 2, usageError("bmpconv: --at: 12 is not X,Y*"), {}},
        {"SpritePositionNegative", {"sprites", "--at=-1,2", "four.bmp"}, 2, usageError("bmpconv: --at*"), {}},
        {"Chunky", {"chunky", "-d", "4", "--low-bits", "w5.bmp", "a.bmp"}, 1,
         {"bmpconv: w5.bmp: width 5 x depth 4 is not a multiple of 8 bits"}, {"a_12bit_palette.bin", "a_chunky.bin"}},
        {"ChunkyEightBitsAnyWidth", {"chunky", "w5.bmp"}, 0, {}, {"w5_12bit_palette.bin", "w5_chunky.bin"}},
        {"ChunkyDepth3", {"chunky", "-d", "3", "a.bmp"}, 2, usageError("bmpconv: --depth*"), {}},
        {"PaletteForms", {"tiles", "-p", "copper-aga", "-c", "40", "a.bmp"}, 0, {}, {"a_copper_aga_palette.bin", "a_tiles.bin"}},
        {"LoadRgb32", {"tiles", "--palette=loadrgb32", "a.bmp"}, 0, {}, {"a_loadrgb32_palette.bin", "a_tiles.bin"}},
        {"ColoursZero", {"tiles", "-c", "0", "a.bmp"}, 2, usageError("bmpconv: --colors*"), {}},
        {"Colours257", {"tiles", "--colors", "257", "a.bmp"}, 2, usageError("bmpconv: --colors*"), {}},
        {"CopperTakes32", {"tiles", "-p", "copper", "-c", "33", "a.bmp"}, 2,
         usageError("bmpconv: --colors: copper takes at most 32 colours (33 asked for)"), {}},
        {"RoundWithA24BitForm", {"tiles", "-p", "32", "--round", "a.bmp"}, 2, usageError("bmpconv: --round: *"), {}},
        {"RoundCopper", {"tiles", "-p", "copper", "--round", "a.bmp"}, 0, {}, {"a_copper_palette.bin", "a_tiles.bin"}},
        {"AsAsm", {"chunky", "--as", "asm", "--preview", "a.bmp"}, 0, {},
         {"a_12bit_palette.s", "a_chunky.s", "a_preview.png"}},
        {"AsC", {"planes", "--mask", "--as=c", "-p", "24", "four.bmp"}, 0, {},
         {"four_24bit_palette.h", "four_bitplanes.h", "four_mask.h"}},
        {"AsPascal", {"planes", "--as", "pascal", "a.bmp"}, 2, usageError("bmpconv: --as*"), {}},
        {"SameOutputsButForLetterCase", {"planes", "out/Logo.bmp", "b.bmp", "logo.png"}, 2,
         usageError("bmpconv: out/Logo.bmp and logo.png would write the same outputs (logo_...)"), {}},
        {"SameOutputsButForTheCaseOfALetterBeyondAscii", {"planes", "\xC3\x84pfel.bmp", "\xC3\xA4PFEL.png"}, 2,
         usageError("bmpconv: \xC3\x84pfel.bmp and \xC3\xA4PFEL.png would write the same outputs (\xC3\xA4PFEL_...)"),
         {}},
        {"OtherLettersBeyondAsciiDoNotClash", {"planes", "\xC3\x84.bmp", "\xC3\x85.bmp"}, 1,
         {"bmpconv: \xC3\x84.bmp: No Source File Selected (No such file or directory)",
          "bmpconv: \xC3\x85.bmp: No Source File Selected (No such file or directory)"},
         {}},
    };
    const Bytes good = BuildBitmap({.width = 16, .height = 16});
    BitmapSpec bits2{.width = 16, .height = 16};
    // Alters the header field alone. Two bits a pixel is a depth that bmpconv does not read, so
    // the file is refused from its header.
    bits2.bitCount = 2;
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so the outputs of one cannot be taken for those of another.
        ScratchFolder folder;
        ::mkdir(folder.Path("out").c_str(), 0755);
        // These names share the same good picture of 16 x 16. They are there for their spelling:
        // several dots, a leading dash and a leading dot.
        for (const char* name : {"a.bmp", "b.bmp", "my.logo.bmp", "-dash.bmp", "a.old.bmp", ".hidden.bmp"}) {
            folder.Write(name, good);
        }
        folder.Write("bad.bmp", {'X', 'Y', 'Z'});
        folder.Write("empty.bmp", {});
        folder.Write("w12.bmp", BuildBitmap({.width = 12, .height = 16}));
        // A real 5-pixel-wide file: each row padded to 8 bytes.
        folder.Write("w5.bmp", BuildBmp({.width = 5, .height = 16, .table = Bytes(4 * 256), .pixels = Bytes(8 * 16)}));
        BitmapSpec four{.width = 16, .height = 16};
        // The indexes run through 0 to 3, so the picture fits the two planes of a sprite and
        // passes -d 7, where a.bmp with its index 255 is refused.
        for (int i = 0; i < 256; ++i) four.topDownPixels.push_back(static_cast<std::uint8_t>(i * 7 % 4));
        folder.Write("four.bmp", BuildBitmap(four));
        // Neither 20 nor 12 is a multiple of 8, so the message has to name both sides.
        folder.Write("h12.bmp", BuildBitmap({.width = 20, .height = 12}));
        folder.Write("bits2.bmp", BuildBitmap(bits2));
        folder.Write("short.bmp", Cut(good, good.size() - 1));
        // Listed before the run, so that what is new afterwards can be told from the sources. The
        // empty folder out does not appear, because FilesUnder lists no folders.
        const Lines sources = FilesUnder(folder.Root());
        const CliRun run = RunCli(c.args, folder.Root());
        EXPECT_EQ(run.status, c.status);
        EXPECT_TRUE(LinesMatch(c.errorLines, run.errorLines)) << ::testing::PrintToString(run.errorLines);
        // Holds for each case in the table, the usage errors included: messages go to stderr, and
        // standard output stays empty.
        EXPECT_EQ(run.output, "");
        Lines made;
        for (const std::string& name : FilesUnder(folder.Root())) {
            if (std::find(sources.begin(), sources.end(), name) == sources.end()) made.push_back(name);
        }
        EXPECT_EQ(made, c.filesAfter);
    }
}

TEST(CommandLine, HelpAndVersionGoToStandardOutput) {
    ScratchFolder folder;
    const CliRun help = RunCli({"--help"}, folder.Root());
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("planes"), std::string::npos);
    EXPECT_NE(help.output.find("tiles"), std::string::npos);
    const CliRun planesHelp = RunCli({"planes", "--help"}, folder.Root());
    EXPECT_EQ(planesHelp.status, 0);
    EXPECT_NE(planesHelp.output.find("--interleaved"), std::string::npos);
    const CliRun version = RunCli({"--version"}, folder.Root());
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output.rfind("bmpconv ", 0), 0U);
    EXPECT_TRUE(help.errorLines.empty() && version.errorLines.empty());
    // Asking for help or the version must not write a file into the current folder.
    EXPECT_TRUE(folder.Names().empty());
}

// Writing to /dev/full fails with "no space left". Buffered output may not meet that error until
// it is flushed, so a program that never looks at the result of the flush would end with status 0
// here.
TEST(CommandLine, AHelpOrVersionThatCannotBeWrittenFails) {
    for (const char* option : {"--help", "--version"}) {
        SCOPED_TRACE(option);
        const std::string command = std::string(BMPCONV_CLI) + " " + option + " >/dev/full 2>/dev/null";
        const int status = std::system(command.c_str());
        // system returns a wait status, not the exit status itself, so it has to be taken apart.
        // The shell passes on the status of the command it ran.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
    }
}

// The Makefile rule of docs/bmpconv.md, as it stands there: on a clean tree
// it makes the outputs (their folder too), named by the stem; run again,
// it finds them up to date.
TEST(CommandLine, TheDocumentedMakefileRuleMakesItsTargetsOnce) {
    std::ifstream doc(std::string(BMPCONV_DOCS_DIR) + "/bmpconv.md");
    std::string rule;
    for (std::string line; std::getline(doc, line);) {
        // Finds the rule by its first line in the indented code block of the document. Four
        // characters of indentation come off, and the next line is taken as the recipe, so a
        // recipe of more than one line would need a change here.
        if (line.starts_with("    build/gfx/%_bitplanes.bin")) {
            rule = line.substr(4) + "\n";
            std::getline(doc, line);
            rule += line.substr(4) + "\n";
        }
    }
    ASSERT_NE(rule, "") << "no Makefile rule in docs/bmpconv.md";
    ScratchFolder folder;
    ::mkdir(folder.Path("art").c_str(), 0755);
    BitmapSpec sixteen{.width = 32, .height = 16};
    for (int i = 0; i < 32 * 16; ++i) sixteen.topDownPixels.push_back(static_cast<std::uint8_t>(i % 16));
    // The rule asks for four planes and no --low-bits, so the indexes must stay below 16 or
    // bmpconv would refuse the picture.
    const Bytes picture = BuildBitmap(sixteen);  // colours that -d 4 holds
    folder.Write("art/font.v2.png", picture);  // the content decides, not the name
    folder.Write("art/logo.png", picture);
    // Asks for one output of each picture, a data file and a palette. The stem font.v2 has a dot
    // in it, so the outputs get the right names only if the rule hands the stem over as the name.
    const std::string targets = "build/gfx/font.v2_bitplanes.bin build/gfx/logo_12bit_palette.bin";
    folder.Write("Makefile", Bytes(rule.begin(), rule.end()));
    // The folder of the built program goes to the front of PATH, so the rule's plain command name
    // finds this build and not one that is installed.
    const std::string bin = std::string(BMPCONV_CLI).substr(0, std::string(BMPCONV_CLI).rfind('/'));
    const std::string make = "cd '" + folder.Root() + "' && PATH='" + bin + "':$PATH make -s ";
    ASSERT_EQ(std::system((make + targets + " >/dev/null 2>&1").c_str()), 0);
    // Two targets were asked for and four files are there: the pattern rule names both outputs,
    // and one run of the recipe makes both.
    EXPECT_EQ(folder.Names("build/gfx"), (Lines{"font.v2_12bit_palette.bin", "font.v2_bitplanes.bin",
                                               "logo_12bit_palette.bin", "logo_bitplanes.bin"}));
    // make -q runs nothing and returns 0 just when the targets are up to date.
    EXPECT_EQ(std::system((make + "-q " + targets).c_str()), 0) << "made again";
}

TEST(CommandLine, MessagesComeInFileOrderWhateverTheJobs) {
    ScratchFolder folder;
    Lines args{"tiles", "-j", "8"};
    Lines expected;
    // Large good files between small bad ones, so that jobs finish out of order.
    for (int i = 0; i < 40; ++i) {
        // Files 0, 3, 6 and so on are bad: 24 pixels are not a multiple of 16. They are refused
        // quickly while the 512 x 512 pictures between them still convert, so messages printed as
        // the jobs finish would come out of order.
        const std::string name = "f" + std::to_string(i) + ".bmp";
        if (i % 3 == 0) {
            folder.Write(name, BuildBitmap({.width = 24, .height = 16}));
            expected.push_back("bmpconv: " + name + ": Error! Image cannot be divided evenly into 16x16 blocks (width 24)");
        } else {
            folder.Write(name, BuildBitmap({.width = 512, .height = 512}));
        }
        args.push_back(name);
    }
    for (const std::string jobs : {"1", "3", "8"}) {
        // Position 2 is the number after -j. The three runs share one folder, so the later ones
        // replace the outputs of the first.
        args[2] = jobs;
        const CliRun run = RunCli(args, folder.Root());
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.errorLines, expected) << "-j " << jobs;
    }
}

// --- outputs put in place whole or not at all --------------------------

TEST(Outputs, AFailingWriteLeavesTheEarlierFilesAndNoTemporaryFile) {
    ScratchFolder folder;
    folder.Write("pic.bmp", BuildBitmap({.width = 256, .height = 256}));
    // Contents and lengths that no conversion of this picture gives, so an output that was touched
    // would show.
    const Bytes earlierData(100, 0xAB), earlierPalette(7, 0xCD);
    folder.Write("pic_tiles.bin", earlierData);
    folder.Write("pic_12bit_palette.bin", earlierPalette);
    // The data file needs 65536 bytes; the limit lets 4096 through.
    const CliRun run = RunCli({"tiles", "pic.bmp"}, folder.Root(), {.fileSizeLimit = 4096, .openFiles = -1, .environment = {}});
    EXPECT_EQ(run.status, 1);
    // The message names the output that failed and the system's reason for it.
    EXPECT_EQ(run.errorLines, Lines{"bmpconv: pic.bmp: Can't write file pic_tiles.bin (File too large)"});
    EXPECT_EQ(ReadFileBytes(folder.Path("pic_tiles.bin")), earlierData);
    // The palette would have fitted in the limit, and still it stays as it was: the two outputs
    // are put in place together or not at all.
    EXPECT_EQ(ReadFileBytes(folder.Path("pic_12bit_palette.bin")), earlierPalette);
    EXPECT_EQ(folder.Names(), (Lines{"pic.bmp", "pic_12bit_palette.bin", "pic_tiles.bin"}));

    // Without the limit the same run replaces both.
    const CliRun again = RunCli({"tiles", "pic.bmp"}, folder.Root());
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(ReadFileBytes(folder.Path("pic_tiles.bin")).size(), 65536U);
    EXPECT_EQ(folder.Names(), (Lines{"pic.bmp", "pic_12bit_palette.bin", "pic_tiles.bin"}));
}

// Few open files allowed and many jobs asked for: the jobs are held to
// what the limit allows, and no file fails for want of a descriptor.
TEST(Outputs, ALowLimitOnOpenFilesHoldsTheJobsBackAndFailsNoFile) {
    ScratchFolder folder;
    // Previews are asked for as well, so each file has three outputs that may need descriptors at
    // the same time.
    Lines args{"tiles", "--preview", "-j", "15", "-o", "out"};
    for (int i = 0; i < 200; ++i) {
        const std::string name = "f" + std::to_string(i) + ".bmp";
        folder.Write(name, BuildBitmap({.width = 64, .height = 64}));
        args.push_back(name);
    }
    // Standard input, output and error and the output folder leave six.
    const CliRun run = RunCli(args, folder.Root(), {.fileSizeLimit = -1, .openFiles = 10, .environment = {}});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errorLines, Lines{});
    // 200 sources with data, palette and preview each.
    EXPECT_EQ(folder.Names("out").size(), 600U);
}

TEST(Outputs, ALinkAtAnOutputNameIsReplacedNotWrittenThrough) {
    ScratchFolder folder;
    folder.Write("pic.bmp", BuildBitmap({.width = 16, .height = 16}));
    const Bytes precious{'k', 'e', 'e', 'p'};
    folder.Write("precious.bin", precious);
    // One link leads to a real file and the other to nothing. A plain open for writing would
    // overwrite the first one's target and create the second one's.
    ASSERT_EQ(::symlink(folder.Path("precious.bin").c_str(), folder.Path("pic_bitplanes.bin").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", folder.Path("pic_12bit_palette.bin").c_str()), 0);
    const CliRun run = RunCli({"planes", "pic.bmp"}, folder.Root());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(ReadFileBytes(folder.Path("precious.bin")), precious);
    EXPECT_TRUE(IsRegularFile(folder.Path("pic_bitplanes.bin")));
    EXPECT_TRUE(IsRegularFile(folder.Path("pic_12bit_palette.bin")));
    // 16 x 16 pixels in eight planes, so the whole output was written and not just an empty file
    // put at the name.
    EXPECT_EQ(ReadFileBytes(folder.Path("pic_bitplanes.bin")).size(), 256U);
    EXPECT_FALSE(IsRegularFile(folder.Path("nowhere")));
}

TEST(Outputs, AnOutputThatCannotBeCreatedGivesCannotCreateAndWritesNothing) {
    ScratchFolder folder;
    // A name the folder takes (240 bytes), and so does its data file's, but
    // not its palette file's: found before the data file is put in place.
    const std::string longName(240, 'n');
    folder.Write(longName + ".bmp", BuildBitmap({.width = 16, .height = 16}));
    folder.Write("ok.bmp", BuildBitmap({.width = 16, .height = 16}));
    // A folder where the palette file would go.
    folder.Write("blocked.bmp", BuildBitmap({.width = 16, .height = 16}));
    // A file cannot be put in place over a folder, so this output can never be created, while the
    // data file's name next to it is free.
    ASSERT_EQ(::mkdir(folder.Path("blocked_12bit_palette.bin").c_str(), 0755), 0);
    const CliRun run = RunCli({"planes", longName + ".bmp", "ok.bmp", "blocked.bmp"}, folder.Root());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errorLines,
              (Lines{"bmpconv: " + longName + ".bmp: Can't create file " + longName + "_12bit_palette.bin (File name too long)",
                     "bmpconv: blocked.bmp: Can't create file blocked_12bit_palette.bin (Is a directory)"}));
    // No data file stands here for the long name or for blocked, although both could have been
    // written: a palette that cannot be created holds back its data file too. The source between
    // them converts as usual.
    EXPECT_EQ(folder.Names(), (Lines{"blocked.bmp", "blocked_12bit_palette.bin", longName + ".bmp", "ok.bmp",
                                     "ok_12bit_palette.bin", "ok_bitplanes.bin"}));
    // The folder in the way must be left as it was, with nothing put inside it.
    EXPECT_TRUE(folder.Names("blocked_12bit_palette.bin").empty());
}

}  // namespace
}  // namespace bmpconv::testing
