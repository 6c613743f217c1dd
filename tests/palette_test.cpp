/*
 * Checks how a bitmap's colour table becomes palette bytes, and how the palette step of a run asks
 * for and saves them. Hand-made byte arrays go straight to EncodePalette to fix the byte order,
 * the cutting to 12 bits, short files and the table's position. Scripted ConvertOneFile runs then
 * check the dialogs by their index in the call list and the saved bytes by path. The last test
 * compares the encoder with reference palettes read from disk.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/palette.h"
#include "planeconv/profile.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/scripted_platform.h"
#include "tileconv/profile.h"

namespace bmpconv::testing {
namespace {

// A file holding just the headers and the given colour-table bytes.
Bytes WithColourTable(std::vector<std::uint8_t> table) {
    // 54 is the 14-byte file header plus the 40-byte info header. Both stay zero, the info
    // header's size field too, and a size of 0 still puts the table at 54.
    Bytes bytes(54 + table.size(), 0);
    std::copy(table.begin(), table.end(), bytes.begin() + 54);
    return bytes;
}

// Copies the bytes out while the PaletteBytes object is alive, so the result owns its data and
// compares directly with a Bytes literal.
Bytes Encode(const Bytes& source, PaletteFormat format) {
    const PaletteBytes palette = EncodePalette(source, format);
    return Bytes(palette.View().begin(), palette.View().end());
}

// count must not exceed bytes.size(), or the end iterator runs past the buffer.
Bytes Front(const Bytes& bytes, std::size_t count) { return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count)); }

TEST(EncodePalette, WorkedExampleInBothFormats) {
    // Entries are stored blue, green, red, reserved. Entry 0 has red 0x56, green 0x34 and blue
    // 0x12: the 12-bit form keeps the high nibbles 5, 3 and 1 as 05 31, the 24-bit form writes 56
    // 34 12. Entry 1 has red 0x0F, whose high nibble is 0, so it gives 00 8F.
    const Bytes source = WithColourTable({0x12, 0x34, 0x56, 0x78, 0xFF, 0x80, 0x0F, 0x00});
    const Bytes twelve = Encode(source, PaletteFormat::Bits12);
    const Bytes twentyFour = Encode(source, PaletteFormat::Bits24);
    ASSERT_EQ(twelve.size(), 512U);
    ASSERT_EQ(twentyFour.size(), 768U);
    EXPECT_EQ(Front(twelve, 4), (Bytes{0x05, 0x31, 0x00, 0x8F}));
    EXPECT_EQ(Front(twentyFour, 6), (Bytes{0x56, 0x34, 0x12, 0x0F, 0x80, 0xFF}));
}

TEST(EncodePalette, LowNibblesAreCutNotRounded) {
    // blue 0x0F, green 0x1F, red 0x2F; then white.
    const Bytes source = WithColourTable({0x0F, 0x1F, 0x2F, 0x00, 0xFF, 0xFF, 0xFF, 0x00});
    // Rounding would turn red 0x2F into 3, green 0x1F into 2 and blue 0x0F into 1. Cutting gives
    // 2, 1 and 0, hence 02 10.
    EXPECT_EQ(Front(Encode(source, PaletteFormat::Bits12), 4), (Bytes{0x02, 0x10, 0x0F, 0xFF}));
    EXPECT_EQ(Front(Encode(source, PaletteFormat::Bits24), 6), (Bytes{0x2F, 0x1F, 0x0F, 0xFF, 0xFF, 0xFF}));
}

TEST(EncodePalette, ReservedByteIsIgnored) {
    Bytes source = BuildBitmap(BitmapSpec{});
    const Bytes twelve = Encode(source, PaletteFormat::Bits12);
    const Bytes twentyFour = Encode(source, PaletteFormat::Bits24);
    for (std::size_t entry = 0; entry < 256; ++entry) {
        // XOR with 0xFF changes the fourth byte of an entry whatever it held, so an encoder that
        // read it would give different output.
        source[54 + 4 * entry + 3] ^= 0xFF;
    }
    EXPECT_EQ(Encode(source, PaletteFormat::Bits12), twelve);
    EXPECT_EQ(Encode(source, PaletteFormat::Bits24), twentyFour);
}

TEST(EncodePalette, ColourTableCutShortReadsAsZero) {
    // Entry 0 whole, entry 1 with only blue and green, nothing after.
    const Bytes source = WithColourTable({0x10, 0x20, 0x30, 0x00, 0xA0, 0xB0});
    const Bytes twentyFour = Encode(source, PaletteFormat::Bits24);
    ASSERT_EQ(twentyFour.size(), 768U);
    // The cut is handled byte by byte, not entry by entry: entry 1 keeps its green 0xB0 and blue
    // 0xA0, and only its absent red reads as 0.
    EXPECT_EQ(Front(twentyFour, 6), (Bytes{0x30, 0x20, 0x10, 0x00, 0xB0, 0xA0}));
    EXPECT_TRUE(std::all_of(twentyFour.begin() + 6, twentyFour.end(), [](std::uint8_t b) { return b == 0; }));
    // Two bytes do not even reach the info header's size field, yet the palette still has its full
    // 512 bytes.
    EXPECT_EQ(Encode(Bytes{'B', 'M'}, PaletteFormat::Bits12), Bytes(512, 0));
}

TEST(PaletteFormat, OnlyTheExactAnswerTwelveGivesTwelveBits) {
    EXPECT_EQ(DecidePaletteFormat("12"), PaletteFormat::Bits12);
    // Near misses on purpose: blanks are not trimmed, and an answer that merely starts with 12
    // does not count. What isn't recognised falls back to 24 bits and raises no fault.
    for (const char* answer : {"24", "", " 12", "12 ", "012", "12bit", "1212", "122"}) {
        EXPECT_EQ(DecidePaletteFormat(answer), PaletteFormat::Bits24) << '"' << answer << '"';
    }
}

// The palette step at the end of a whole run: the question, the proposed
// name and size, then "Done!".
ScriptedPlatform RunToPalette(const std::string& sourcePath, const std::string& paletteAnswer,
                              const std::string& palettePath) {
    ScriptedPlatform platform;
    platform.files[sourcePath] = BuildBitmap(BitmapSpec{.width = 16, .height = 16});
    // Answers are used up in the order the dialogs come: source, tile data file, palette question,
    // palette file. The tile program has no bitplane question, so four are enough.
    platform.answers = {sourcePath, "/out/tiles.bin", paletteAnswer, palettePath};
    ConvertOneFile(tileconv::Profile(), platform);
    return platform;
}

TEST(PaletteStep, AnswerDecidesNameAndSize) {
    struct Case {
        const char* answer;
        const char* proposed;
        std::size_t size;
    };
    const Case cases[] = {
        {"12", "logo_12bit_palette.bin", 512}, {"24", "logo_24bit_palette.bin", 768},
        {"", "logo_24bit_palette.bin", 768},   {"12bit", "logo_24bit_palette.bin", 768},
        {"1212", "logo_24bit_palette.bin", 768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        const ScriptedPlatform platform = RunToPalette("/pics/logo.bmp", c.answer, "/out/pal");
        // Greeting, source, data file, palette question, palette file, closing message. The
        // indexes below rest on this count, so it is asserted first.
        ASSERT_EQ(platform.calls.size(), 6U);
        const DialogCall& question = platform.calls[3];
        EXPECT_EQ(question.kind, DialogKind::Text);
        EXPECT_EQ(question.title, "BMP converter");
        EXPECT_EQ(question.text, "12 bit ($0R,$GB..) or 24 bit ($RR,$GG,$BB..) palette");
        // The 12 is only the text proposed in the box. An empty answer does not stand for it, as
        // the case with "" gets 24 bits.
        EXPECT_EQ(question.defaultValue, "12");
        EXPECT_EQ(platform.calls[4].title, "Save Palette Data As..");
        EXPECT_EQ(platform.calls[4].defaultValue, c.proposed);
        // The size is for 256 entries whatever the picture uses: 2 bytes each make 512, 3 bytes
        // each make 768.
        EXPECT_EQ(platform.files.at("/out/pal").size(), c.size);
        EXPECT_EQ(platform.calls[5].title, "Quindle's Utils..");
        EXPECT_EQ(platform.calls[5].text, "Done!\r");
    }
}

TEST(PaletteStep, EmptyBaseNameProposesUnderscoreName) {
    // The base name ends at the first dot, so ".bmp" leaves nothing before the underscore. The
    // empty last answer cancels the save dialog, which ends the run with the create fault in place
    // of the closing message.
    const ScriptedPlatform platform = RunToPalette("/pics/.bmp", "12", "");
    EXPECT_EQ(platform.calls[4].defaultValue, "_12bit_palette.bin");
    EXPECT_EQ(platform.LastCall().text, "Can't create file\r");
    EXPECT_EQ(platform.LastCall().title, "BMP converter");
}

// The colour table follows the info header, also when the header is one of
// the longer ones (108 or 124 bytes, colour masks in its first bytes after
// the 40 core bytes): whole runs of both programs, in both formats.
TEST(PaletteStep, ColourTableFollowsALongerInfoHeader) {
    // The builder's default table: entry i is blue i, green 255 - i, red i ^ 0x5A.
    const auto expected = [](PaletteFormat format) {
        Bytes out;
        for (int i = 0; i < 256; ++i) {
            // Entry 1, for example, has red 0x5B, green 0xFE and blue 0x01, which gives 05 F0 in
            // 12 bits and 5B FE 01 in 24 bits.
            const auto red = static_cast<std::uint8_t>(i ^ 0x5A), green = static_cast<std::uint8_t>(255 - i),
                       blue = static_cast<std::uint8_t>(i);
            if (format == PaletteFormat::Bits12) {
                out.insert(out.end(), {static_cast<std::uint8_t>(red >> 4),
                                       static_cast<std::uint8_t>((green & 0xF0) | (blue >> 4))});
            } else {
                out.insert(out.end(), {red, green, blue});
            }
        }
        return out;
    };
    const ConverterProfile* const programs[] = {&planeconv::Profile(), &tileconv::Profile()};
    // The table starts at 14 plus the header size: 54, 122 and 138. Reading at 54 regardless would
    // take the longer headers' extra bytes for colours.
    for (const std::uint32_t headerSize : {40U, 108U, 124U}) {
        for (const ConverterProfile* program : programs) {
            for (const PaletteFormat format : {PaletteFormat::Bits12, PaletteFormat::Bits24}) {
                SCOPED_TRACE(::testing::Message() << headerSize << "-byte header, " << program->dataNameEnding
                                                  << ", " << static_cast<int>(format) << " bits");
                const Bytes source = BuildBitmap(BitmapSpec{.width = 16, .height = 16, .infoHeaderSize = headerSize});
                ScriptedPlatform platform;
                platform.files["/pics/logo.bmp"] = source;
                platform.answers = {"/pics/logo.bmp"};
                // A profile with a question before the work buffer needs its answer between the
                // source and the data file. Without it the later answers would each go to the
                // wrong dialog.
                if (program->questionBeforeWorkBuffer != nullptr) {
                    platform.answers.push_back("8");
                }
                platform.answers.insert(platform.answers.end(),
                                        {"/out/data.bin", format == PaletteFormat::Bits12 ? "12" : "24", "/out/pal"});
                ConvertOneFile(*program, platform);
                EXPECT_EQ(platform.LastCall().text, "Done!\r");
                EXPECT_EQ(platform.files.at("/out/pal"), expected(format));
            }
        }
    }
}

TEST(EncodePalette, WhereTheColourTableBegins) {
    struct Case {
        std::uint32_t headerSize;
        std::size_t tableOffset;  // past the end of the file: all zero
    };
    // Sizes below 40 are taken as 40, so 0 and 12 both give 54, while 52 gives 14 + 52 = 66. The
    // huge size puts the table at 0xFFFFFFFE; 32-bit sums would wrap to the file's start two bytes
    // later and pick up colours there, where zeros are wanted.
    for (const Case c : {Case{0, 54}, Case{12, 54}, Case{40, 54}, Case{52, 66}, Case{108, 122}, Case{124, 138},
                         Case{0xFFFFFFF0U, 0}}) {
        SCOPED_TRACE(c.headerSize);
        // Long enough for a whole table at the farthest offset in use: 138 + 1024 = 1162 of 1202
        // bytes.
        Bytes source(54 + 124 + 1024, 0);
        PutU32(source, 14, c.headerSize);
        for (std::size_t i = 54; i < source.size(); ++i) {
            // As 7 is odd, the pattern repeats only after 256 bytes, so a table read a few bytes
            // off gives other colours. Filling from 54 leaves the size field at 14 alone.
            source[i] = static_cast<std::uint8_t>(i * 7);
        }
        Bytes want(768, 0);
        // A tableOffset of 0 marks the case past the end and skips the loop, leaving want all
        // zero.
        for (std::size_t entry = 0; c.tableOffset != 0 && entry < 256; ++entry) {
            const std::size_t at = c.tableOffset + 4 * entry;
            want[3 * entry] = source[at + 2];
            want[3 * entry + 1] = source[at + 1];
            want[3 * entry + 2] = source[at];
        }
        EXPECT_EQ(Encode(source, PaletteFormat::Bits24), want);
    }
}

// The 12-bit and 24-bit palettes of the reference pictures.
TEST(Interop, PalettesMatchTheReferencePalettes) {
    for (int depth = 1; depth <= 8; ++depth) {
        SCOPED_TRACE(depth);
        const std::string stem = std::string(BMPCONV_INTEROP_DIR) + "/random" + std::to_string(depth);
        const Bytes source = ReadFileBytes(stem + ".bmp");
        const Bytes pal4 = ReadFileBytes(stem + ".pal4");
        const Bytes pal8 = ReadFileBytes(stem + ".pal8");
        // A picture of this depth has 2^depth entries, at 2 bytes in pal4 and 4 in pal8: 4 and 8
        // bytes at depth 1, 512 and 1024 at depth 8. Checked first because Front takes its count
        // from these sizes.
        ASSERT_EQ(pal4.size(), 2U << depth);
        ASSERT_EQ(pal8.size(), 4U << depth);
        EXPECT_EQ(Front(Encode(source, PaletteFormat::Bits12), pal4.size()), pal4);
        Bytes rgb;
        for (std::size_t i = 0; i < pal8.size(); i += 4) {
            // Skips the first of each four bytes and keeps the other three, already in the
            // encoder's red, green, blue order.
            rgb.insert(rgb.end(), pal8.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                       pal8.begin() + static_cast<std::ptrdiff_t>(i) + 4);
        }
        EXPECT_EQ(Front(Encode(source, PaletteFormat::Bits24), rgb.size()), rgb);
    }
}

}  // namespace
}  // namespace bmpconv::testing
