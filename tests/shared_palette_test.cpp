// Shared palettes: the GIMP and JASC-PAL readers on good and bad files,
// and pictures mapped onto a palette against the plain model.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <variant>

#include "bmpconv/palette_text.h"
#include "bmpconv/shared_palette.h"
#include "tests/support/palette_model.h"
#include "tests/support/picture_fixture.h"

namespace bmpconv::testing {
namespace {

using model::Colour;
using model::Comparison;
using model::Rgba;

// The view is built from data() and size(), so bytes above 0x7F and a missing last line end reach
// the reader just as the case wrote them. The result holds either the palette or the fault text,
// and callers test which one before std::get, which throws on the wrong alternative.
std::variant<cli::Palette, std::string> Read(const std::string& text) {
    return cli::ReadTextPalette(ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string ManyGimpColours(int n) {
    std::string text = "GIMP Palette\n";
    for (int i = 0; i < n; ++i) text += std::to_string(i % 256) + " 0 0\n";
    return text;
}

TEST(TextPalette, GoodFiles) {
    struct Good {
        const char* name;
        std::string text;
        // Left empty for the 256-colour case, which is checked by its size and last entry instead
        // of a written-out list.
        std::vector<Colour> colours;
    };
    const Good cases[] = {
        {"GIMP with its header lines, comments, names and tabs",
         "GIMP Palette\nName: Title\nColumns: 16\n#\n# comment\n  0   0   0\tBlack\n255 128  7 Warm orange\n\n"
         "12\t34\t56\n",
         {{0, 0, 0}, {255, 128, 7}, {12, 34, 56}}},
        {"GIMP with CRLF line ends, a byte order mark and no last line end",
         "\xEF\xBB\xBFGIMP Palette\r\nName: x\r\n1 2 3\r\n4 5 6", {{1, 2, 3}, {4, 5, 6}}},
        {"GIMP with 256 colours", ManyGimpColours(256), {}},
        {"JASC-PAL", "JASC-PAL\n0100\n3\n0 0 0\n255 255 255\n16 32 48\n",
         {{0, 0, 0}, {255, 255, 255}, {16, 32, 48}}},
        {"JASC-PAL with CRLF and blank lines at the end", "JASC-PAL\r\n0100\r\n1\r\n7 8 9\r\n\r\n\r\n", {{7, 8, 9}}},
    };
    for (const Good& c : cases) {
        SCOPED_TRACE(c.name);
        const ByteView bytes(reinterpret_cast<const std::uint8_t*>(c.text.data()), c.text.size());
        // Recognising a file and reading it are separate calls, so both are held to the same
        // texts.
        EXPECT_TRUE(cli::IsTextPalette(bytes));
        const auto read = Read(c.text);
        // The streamed std::get runs only when the assertion fails, and then the variant holds the
        // fault text, so it does not throw on a good palette.
        ASSERT_TRUE(std::holds_alternative<cli::Palette>(read)) << std::get<std::string>(read);
        const cli::Palette& palette = std::get<cli::Palette>(read);
        if (c.colours.empty()) {
            ASSERT_EQ(palette.size(), 256U);
            // The last line written by ManyGimpColours(256) is "255 0 0", so this entry shows that
            // the order was kept up to the end.
            EXPECT_EQ(palette[255], (cli::Rgb{255, 0, 0}));
        } else {
            EXPECT_EQ(ColoursOf(palette), c.colours);
        }
    }
}

TEST(TextPalette, BadFiles) {
    struct Bad {
        std::string text;
        std::string fault;
    };
    const Bad cases[] = {
        {"GIMP Palette\n1 2 256\n", "GIMP palette, line 2: not a colour (three numbers from 0 to 255)"},
        {"GIMP Palette\n1 2\n", "GIMP palette, line 2: not a colour (three numbers from 0 to 255)"},
        {"GIMP Palette\n1 -2 3\n", "GIMP palette, line 2: not a colour (three numbers from 0 to 255)"},
        {"GIMP Palette\n1 2 3x\n", "GIMP palette, line 2: not a colour (three numbers from 0 to 255)"},
        {"GIMP Palette\n# c\n0001 2 3\n", "GIMP palette, line 3: not a colour (three numbers from 0 to 255)"},
        {"GIMP Palette\nName: empty\n", "GIMP palette: no colours"},
        {ManyGimpColours(257), "GIMP palette, line 258: more than 256 colours"},
        {"JASC-PAL\n0200\n1\n0 0 0\n", "JASC-PAL file, line 2: not version 0100"},
        {"JASC-PAL\n0100\n0\n", "JASC-PAL file, line 3: not a count of 1 to 256 colours"},
        {"JASC-PAL\n0100\n257\n", "JASC-PAL file, line 3: not a count of 1 to 256 colours"},
        {"JASC-PAL\n0100\n2 colours\n", "JASC-PAL file, line 3: not a count of 1 to 256 colours"},
        {"JASC-PAL\n0100\n3\n1 2 3\n4 5 6\n", "JASC-PAL file, line 6: the file ends before its 3 colours"},
        {"JASC-PAL\n0100\n1\n1 2 3 4\n", "JASC-PAL file, line 4: not a colour (three numbers from 0 to 255)"},
        {"JASC-PAL\n0100\n1\n1 2 3\n4 5 6\n", "JASC-PAL file, line 5: more colours than its count"},
        {"GIMP palette\n1 2 3\n", "not a GIMP palette or JASC-PAL file"},
        {"", "not a GIMP palette or JASC-PAL file"},
        {"GIMP Palette\n" + std::string(cli::kMostTextPaletteBytes, '#'), "more than 1 MiB: not a palette"},
    };
    for (const Bad& c : cases) {
        // Cutting the text keeps the trace readable for the very long case. substr accepts a
        // length past the end, so short and empty texts need no special care.
        SCOPED_TRACE(c.text.substr(0, 40));
        const auto read = Read(c.text);
        ASSERT_TRUE(std::holds_alternative<std::string>(read));
        EXPECT_EQ(std::get<std::string>(read), c.fault);
    }
}

TEST(TextPalette, OtherFilesAreNotTextPalettes) {
    // "GIMP" is only the start of the header "GIMP Palette", so a matching prefix must not be
    // enough.
    for (const std::string text : {"BM\x36\x04", "\x89PNG\r\n\x1a\n", "FORM\0\0\0\x04ILBM", "GIMP"}) {
        EXPECT_FALSE(cli::IsTextPalette(ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
    }
}

// The name ends up in the fault text, so it has to be the same "shared.gpl" that the tests hand to
// the model.
cli::SharedPalette SharedOf(const std::vector<Colour>& colours) {
    cli::SharedPalette shared{{}, "shared.gpl"};
    for (const Colour& c : colours) shared.colours.push_back({c[0], c[1], c[2]});
    return shared;
}

// Ties the model's way of comparing to the product's. Both sides of a check must get the same one,
// or their indexes and faults would differ for no real reason.
cli::ComponentForm FormFor(Comparison comparison) {
    return comparison == Comparison::Exact ? cli::FullComponents() : cli::TopFourBits();
}

// The product's mapping of a colour picture against the model's.
void CheckColourMapping(std::uint32_t width, const std::vector<Rgba>& pixels, Comparison comparison,
                        std::optional<Colour> key, const std::vector<Colour>& shared) {
    // The model runs first because its fault, empty or not, decides which alternative the product
    // has to return.
    const model::Indexed expected = model::MapOntoPalette(pixels, width, comparison, key, shared, "shared.gpl");
    std::optional<cli::Rgb> productKey;
    if (key) productKey = cli::Rgb{(*key)[0], (*key)[1], (*key)[2]};
    const cli::PictureOutcome outcome =
        cli::MapOntoPalette(ColourPicture(width, pixels), SharedOf(shared), FormFor(comparison), productKey);
    if (!expected.fault.empty()) {
        ASSERT_TRUE(std::holds_alternative<std::string>(outcome));
        // The whole text is compared, which also pins the colour, the position and the palette
        // name that it reports.
        EXPECT_EQ(std::get<std::string>(outcome), expected.fault);
        return;
    }
    ASSERT_TRUE(std::holds_alternative<cli::Picture>(outcome)) << std::get<std::string>(outcome);
    const cli::Picture& picture = std::get<cli::Picture>(outcome);
    EXPECT_FALSE(picture.IsColour());
    // Indexes are compared and not just the colours they lead to, so among equal entries the
    // product must pick the same one as the model.
    EXPECT_EQ(BytesOf(picture.indexes), expected.indexes);
    // The shared palette has to come out whole and in order, with its duplicate and unused
    // entries.
    EXPECT_EQ(ColoursOf(picture.palette), shared);
}

TEST(MapOntoPalette, ColourPictures) {
    // Entries 1 and 3 are equal, and entry 4 has the same top four bits as both (1, A, 3). Taking
    // the first match therefore matters in either comparison.
    const std::vector<Colour> shared = {{0, 0, 0}, {0x12, 0xAB, 0x34}, {255, 255, 255}, {0x12, 0xAB, 0x34}, {0x10, 0xA0, 0x30}};
    struct Case {
        const char* name;
        std::uint32_t width;
        std::vector<Rgba> pixels;
        Comparison comparison;
        std::optional<Colour> key;
        std::vector<std::uint8_t> indexes;  // empty: a fault
        std::string fault;
    };
    // At 12 bits 1F A0 3F is reduced to 1, A, 3 and meets entry 1 first, while 0, 0, 15 becomes
    // black, entry 0. Neither the transparent 9, 9, 9 nor the key 1, 2, 3 is in the palette, yet
    // they cause no fault. With width 2 the fourth pixel is (1, 1), and its fault gives the full
    // colour #FE000C although only the top bits were compared.
    const Case cases[] = {
        {"the first equal entry", 2, {{255, 255, 255, 255}, {0x12, 0xAB, 0x34, 255}}, Comparison::Exact, {}, {2, 1}, ""},
        {"at 12 bits, the first entry alike", 2, {{0x1F, 0xA0, 0x3F, 255}, {0, 0, 15, 255}}, Comparison::TopFourBits, {},
         {1, 0}, ""},
        {"transparent and key pixels take 0", 3, {{9, 9, 9, 0}, {1, 2, 3, 255}, {255, 255, 255, 255}},
         Comparison::Exact, Colour{1, 2, 3}, {0, 0, 2}, ""},
        {"a missing colour, at its first pixel", 3,
         {{0, 0, 0, 255}, {0x12, 0xAB, 0x35, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}, {0x12, 0xAB, 0x35, 255}},
         Comparison::Exact, {}, {}, "colour #12AB35 at (1, 0) is not in the palette of shared.gpl"},
        {"a missing colour on a later row", 2, {{0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}, {0xFE, 0, 0x0C, 255}},
         Comparison::TopFourBits, {}, {}, "colour #FE000C at (1, 1) is not in the palette of shared.gpl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const model::Indexed expected = model::MapOntoPalette(c.pixels, c.width, c.comparison, c.key, shared, "shared.gpl");
        // Without this check a mistake shared by model and product would pass unseen. For a fault
        // the model must also leave its indexes empty.
        ASSERT_EQ(expected.indexes, c.indexes);  // the model agrees with the hand-written answer
        ASSERT_EQ(expected.fault, c.fault);
        CheckColourMapping(c.width, c.pixels, c.comparison, c.key, shared);
    }
}

TEST(MapOntoPalette, RandomColourPicturesAgreeWithTheModel) {
    // The fixed seed gives the same pictures on every run, so a failing round can be repeated.
    std::mt19937 random(4);
    for (int round = 0; round < 300; ++round) {
        std::vector<Colour> shared;
        for (std::uint32_t n = 1 + random() % 40; n > 0; --n) {
            const auto c = static_cast<std::uint32_t>(random());
            shared.push_back({static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c >> 16)});
        }
        const std::uint32_t width = 1 + random() % 20, height = 1 + random() % 20;
        std::vector<Rgba> pixels;
        for (std::uint32_t i = 0; i < width * height; ++i) {
            Colour c = shared[random() % shared.size()];
            // XOR with 0 to 15 touches only the low four bits: 0x12 may become 0x1D but keeps its
            // top digit. Such a pixel still matches at 12 bits and may be missing in the exact
            // comparison.
            if (random() % 4 == 0) c[random() % 3] ^= static_cast<std::uint8_t>(random() % 16);  // alike at 12 bits
            // Flipping the top bit changes the colour under both comparisons.
            if (random() % 1000 == 0) c[0] ^= 0x80;  // most likely in no entry
            pixels.push_back({c[0], c[1], c[2], static_cast<std::uint8_t>(random() % 10 == 0 ? 0 : 255)});
        }
        const Comparison comparison = random() % 2 == 0 ? Comparison::Exact : Comparison::TopFourBits;
        std::optional<Colour> key;
        // The key is one of the shared colours, so its pixels have a matching entry and must still
        // take 0.
        if (random() % 3 == 0) key = shared[random() % shared.size()];
        CheckColourMapping(width, pixels, comparison, key, shared);
    }
}

TEST(MapOntoPalette, IndexedPictures) {
    const cli::SharedPalette shared = SharedOf({{0, 0, 0}, {50, 60, 70}, {1, 2, 3}});
    // Entry 3 of the picture is past its palette: black.
    const cli::Palette own = {{1, 2, 3}, {50, 60, 70}, {0xAB, 0xCD, 0xEF}};
    // The match goes by colour, not by index: own entry 0 is 1, 2, 3, which is shared entry 2, own
    // entry 1 is shared entry 1, and black is shared entry 0.
    const auto mapped = cli::MapOntoPalette(IndexedPicture(2, {0, 1, 3, 0}, own), shared, cli::FullComponents(), std::nullopt);
    ASSERT_TRUE(std::holds_alternative<cli::Picture>(mapped));
    EXPECT_EQ(BytesOf(std::get<cli::Picture>(mapped).indexes), (std::vector<std::uint8_t>{2, 1, 0, 2}));
    EXPECT_EQ(std::get<cli::Picture>(mapped).palette, shared.colours);

    const auto keyed = cli::MapOntoPalette(IndexedPicture(2, {0, 1, 3, 0}, own), shared, cli::FullComponents(),
                                           cli::Rgb{50, 60, 70});
    ASSERT_TRUE(std::holds_alternative<cli::Picture>(keyed));
    // The second pixel has the key's colour, so it changes from 1 to 0 while the others stay as
    // they were.
    EXPECT_EQ(BytesOf(std::get<cli::Picture>(keyed).indexes), (std::vector<std::uint8_t>{2, 0, 0, 2}));

    // Entry 2 (#ABCDEF) is in no shared entry: it did not matter above,
    // where no pixel used it.
    const auto missing = cli::MapOntoPalette(IndexedPicture(2, {0, 1, 1, 2}, own), shared, cli::FullComponents(), std::nullopt);
    ASSERT_TRUE(std::holds_alternative<std::string>(missing));
    // The first pixel using entry 2 is the fourth, which at width 2 lies at (1, 1).
    EXPECT_EQ(std::get<std::string>(missing), "colour #ABCDEF at (1, 1) is not in the palette of shared.gpl");
}

}  // namespace
}  // namespace bmpconv::testing
