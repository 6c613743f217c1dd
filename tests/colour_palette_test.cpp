// The palette rules for colour pictures against the plain model: order of
// first appearance, transparency by alpha and by key colour, merging at 12
// bits, and too many colours with the whole count.
#include <gtest/gtest.h>

#include <random>
#include <variant>

#include "bmpconv/colour_palette.h"
#include "tests/support/palette_model.h"
#include "tests/support/picture_fixture.h"

namespace bmpconv::testing {
namespace {

using model::Colour;
using model::Comparison;
using model::Rgba;

constexpr Rgba kClear{0, 0, 0, 0};

Rgba Opaque(std::uint32_t rgb) {
    return Rgba{static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                static_cast<std::uint8_t>(rgb), 255};
}

// The casts drop whatever lies above the low 24 bits, so the random test can pass a whole 32-bit
// number.
Colour ColourOf(std::uint32_t rgb) {
    return {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb)};
}

// Pairs the model's comparison with the program's form of the same rule. If the two came apart,
// Check would compare answers to different questions.
cli::ComponentForm FormFor(Comparison comparison) {
    return comparison == Comparison::Exact ? cli::FullComponents() : cli::TopFourBits();
}

// A case that leaves indexes, palette and fault empty has no hand-written answer and only compares
// the program with the model. The designated initialisers below must name the fields in this
// order.
struct Case {
    const char* name;
    std::uint32_t width;
    std::vector<Rgba> pixels;
    Comparison comparison = Comparison::Exact;
    std::optional<Colour> key = std::nullopt;
    int planes = 8;  // 0: tiles
    // What the rules give, written out by hand; the model must agree.
    std::vector<std::uint8_t> indexes = {};
    std::vector<Colour> palette = {};
    std::string fault = {};
};

// Runs the product and the model on one case.
void Check(const Case& c) {
    SCOPED_TRACE(c.name);
    // The limit comes from the program, and the model is given its number and its words. A wrong
    // limit would therefore mislead both alike, and it is the hand-written faults that would show
    // it.
    const cli::ColourLimit limit = c.planes == 0 ? cli::TilesLimit() : cli::PlanesLimit(c.planes);
    std::optional<cli::Rgb> key;
    if (c.key) key = cli::Rgb{(*c.key)[0], (*c.key)[1], (*c.key)[2]};
    const model::Indexed expected = model::IndexPicture(c.pixels, c.comparison, c.key, limit.most, limit.holder);
    // Either field marks a hand-written answer. In a case with a fault the indexes and palette are
    // empty, so the model has to leave them empty too.
    if (!c.fault.empty() || !c.indexes.empty()) {
        // The hand-written answer checks the model itself.
        ASSERT_EQ(expected.fault, c.fault);
        ASSERT_EQ(expected.indexes, c.indexes);
        ASSERT_EQ(expected.palette, c.palette);
    }
    const cli::PictureOutcome outcome =
        cli::IndexColours(ColourPicture(c.width, c.pixels), cli::ColourRules{FormFor(c.comparison), key, limit});
    if (!expected.fault.empty()) {
        ASSERT_TRUE(std::holds_alternative<std::string>(outcome));
        EXPECT_EQ(std::get<std::string>(outcome), expected.fault);
        return;
    }
    // The streamed message is evaluated only when the assertion fails, so std::get for the string
    // is not reached while the outcome holds a picture, where it would throw.
    ASSERT_TRUE(std::holds_alternative<cli::Picture>(outcome)) << std::get<std::string>(outcome);
    const cli::Picture& picture = std::get<cli::Picture>(outcome);
    EXPECT_FALSE(picture.IsColour());
    EXPECT_EQ(picture.width, c.width);
    EXPECT_EQ(BytesOf(picture.indexes), expected.indexes);
    EXPECT_EQ(ColoursOf(picture.palette), expected.palette);
}

// n different opaque colours, one a pixel, and none alike at 12 bits.
std::vector<Rgba> DistinctColours(std::uint32_t n) {
    // i is spread over the top four bits of red, then green, then blue: i = 300 gives 12, 2 and 1,
    // the colour 0xC02010. This holds for n up to 4096; beyond that i / 256 reaches 16 and spills
    // out of blue, and colours become alike at 12 bits.
    std::vector<Rgba> pixels;
    for (std::uint32_t i = 0; i < n; ++i) pixels.push_back(Opaque((i % 16) << 20 | (i / 16 % 16) << 12 | (i / 256) << 4));
    return pixels;
}

// The extra pixel comes last, so a clear one is met only after the other colours have been given
// their indexes.
std::vector<Rgba> With(std::vector<Rgba> pixels, const Rgba& extra) {
    pixels.push_back(extra);
    return pixels;
}

// In the second case the first three pixels would be 0, 1, 0 until the clear pixel claims entry 0
// and makes them 1, 2, 1. In the case alike to the key, 0xF10EF2 cuts to F, 0, F just as 0xFF00FF
// does, and entry 0 keeps the key's full colour. The cases about limits count entry 0 as well: 31
// colours and a clear pixel make 32, and 32 with an unused key make 33.
TEST(ColourPalette, HandWrittenCases) {
    const Case cases[] = {
        {.name = "first appearance, rows top to bottom",
         .width = 2,
         .pixels = {Opaque(0xAA0000), Opaque(0x00BB00), Opaque(0x00BB00), Opaque(0x0000CC), Opaque(0xAA0000),
                    Opaque(0xAA0000)},
         .indexes = {0, 1, 1, 2, 0, 0},
         .palette = {ColourOf(0xAA0000), ColourOf(0x00BB00), ColourOf(0x0000CC)}},
        {.name = "a late transparent pixel moves the earlier indexes up",
         .width = 2,
         .pixels = {Opaque(0x102030), Opaque(0x405060), Opaque(0x102030), kClear},
         .indexes = {1, 2, 1, 0},
         .palette = {ColourOf(0), ColourOf(0x102030), ColourOf(0x405060)}},
        {.name = "alpha 127 is transparent, 128 opaque; a clear pixel's colour does not count",
         .width = 3,
         .pixels = {Rgba{9, 9, 9, 128}, Rgba{200, 100, 50, 127}, Rgba{9, 9, 9, 200}},
         .indexes = {1, 0, 1},
         .palette = {ColourOf(0), ColourOf(0x090909)}},
        {.name = "an unused key colour keeps index 0 and is entry 0",
         .width = 2,
         .pixels = {Opaque(0x111111), Opaque(0x222222)},
         .key = ColourOf(0xFF00FF),
         .indexes = {1, 2},
         .palette = {ColourOf(0xFF00FF), ColourOf(0x111111), ColourOf(0x222222)}},
        {.name = "key pixels and transparent pixels share index 0",
         .width = 2,
         .pixels = {Opaque(0x111111), Opaque(0xFF00FF), kClear, Opaque(0x111111)},
         .key = ColourOf(0xFF00FF),
         .indexes = {1, 0, 0, 1},
         .palette = {ColourOf(0xFF00FF), ColourOf(0x111111)}},
        {.name = "at 12 bits, colours alike are one and the entry keeps the first",
         .width = 4,
         .pixels = {Opaque(0x1F3A5C), Opaque(0x123456), Opaque(0x133456), Opaque(0x1F3A5C)},
         .comparison = Comparison::TopFourBits,
         .indexes = {0, 0, 0, 0},
         .palette = {ColourOf(0x1F3A5C)}},
        {.name = "at 24 bits, the same colours stay apart",
         .width = 2,
         .pixels = {Opaque(0x1F3A5C), Opaque(0x123456)},
         .indexes = {0, 1},
         .palette = {ColourOf(0x1F3A5C), ColourOf(0x123456)}},
        {.name = "at 12 bits, a colour alike to the key is transparent",
         .width = 2,
         .pixels = {Opaque(0xF10EF2), Opaque(0x808080)},
         .comparison = Comparison::TopFourBits,
         .key = ColourOf(0xFF00FF),
         .indexes = {0, 1},
         .palette = {ColourOf(0xFF00FF), ColourOf(0x808080)}},
        {.name = "32 colours fill 5 bitplanes",
         .width = 32,
         .pixels = DistinctColours(32),
         .planes = 5},
        {.name = "33 colours do not fit 5 bitplanes",
         .width = 33,
         .pixels = DistinctColours(33),
         .planes = 5,
         .fault = "33 colours, but 5 bitplanes hold at most 32"},
        {.name = "31 colours and transparency fill 5 bitplanes",
         .width = 32,
         .pixels = With(DistinctColours(31), kClear),
         .planes = 5},
        {.name = "32 colours and transparency do not",
         .width = 33,
         .pixels = With(DistinctColours(32), kClear),
         .planes = 5,
         .fault = "33 colours, but 5 bitplanes hold at most 32"},
        {.name = "the unused key counts",
         .width = 32,
         .pixels = DistinctColours(32),
         .key = ColourOf(0xFFFFFF),
         .planes = 5,
         .fault = "33 colours, but 5 bitplanes hold at most 32"},
        {.name = "one bitplane",
         .width = 3,
         .pixels = DistinctColours(3),
         .planes = 1,
         .fault = "3 colours, but 1 bitplane holds at most 2"},
        {.name = "256 colours fill tiles", .width = 256, .pixels = DistinctColours(256), .planes = 0},
        {.name = "257 colours do not",
         .width = 257,
         .pixels = DistinctColours(257),
         .planes = 0,
         .fault = "257 colours, but tiles hold at most 256"},
        {.name = "the fault gives the whole count, however many",
         .width = 50,
         .pixels = With(DistinctColours(999), kClear),
         .planes = 0,
         .fault = "1000 colours, but tiles hold at most 256"},
        {.name = "the whole count is of colours as the form stores them",
         .width = 40,
         .pixels = DistinctColours(4096),
         .comparison = Comparison::TopFourBits,
         .planes = 0,
         .fault = "4096 colours, but tiles hold at most 256"},
    };
    // An ASSERT that fails in Check returns from Check alone, so the cases after it still run.
    for (const Case& c : cases) {
        Check(c);
    }
}

TEST(ColourPalette, RandomPicturesAgreeWithTheModel) {
    // The seed is fixed and the standard lays down this generator's sequence, so a round that
    // fails comes back the same on the next run.
    std::mt19937 random(17);
    for (int round = 0; round < 400; ++round) {
        // A few colours, some of them alike at 12 bits, some pixels clear.
        const std::uint32_t width = 1 + random() % 24;
        const std::uint32_t height = 1 + random() % 24;
        // Every fourth round may draw up to 300 colours, enough to pass the 256 that tiles hold.
        // The other rounds stay at 40 or fewer.
        const std::uint32_t colourCount = 1 + random() % (round % 4 == 0 ? 300 : 40);
        std::vector<Colour> colours;
        for (std::uint32_t i = 0; i < colourCount; ++i) {
            const auto c = static_cast<std::uint32_t>(random());
            // About one colour in three is the one before it with only the low four bits of red
            // changed, so the two are alike at 12 bits. When c & 15 is 0 it is a plain repeat. The
            // first colour has none before it, hence the check for empty.
            colours.push_back(random() % 3 == 0 && !colours.empty()
                                  ? Colour{static_cast<std::uint8_t>(colours.back()[0] ^ (c & 15)), colours.back()[1],
                                           colours.back()[2]}
                                  : ColourOf(c));
        }
        // 0 means that no pixel is clear, as in every third round; 1 means that all of them are.
        const int clearOneIn = round % 3 == 0 ? 0 : 1 + static_cast<int>(random() % 20);
        std::vector<Rgba> pixels;
        for (std::uint32_t i = 0; i < width * height; ++i) {
            const Colour& c = colours[random() % colours.size()];
            // Alpha is drawn from the whole of either side, 0 to 127 for clear and 128 to 255 for
            // opaque, and not just 0 and 255. The test against 0 also keeps the remainder from
            // dividing by zero.
            const auto alpha = static_cast<std::uint8_t>(clearOneIn != 0 && random() % clearOneIn == 0
                                                             ? random() % 128
                                                             : 128 + random() % 128);
            pixels.push_back(Rgba{c[0], c[1], c[2], alpha});
        }
        Case c{.name = "random", .width = width, .pixels = pixels};
        c.comparison = random() % 2 == 0 ? Comparison::Exact : Comparison::TopFourBits;
        // The key is one of the colours drawn above, so it often occurs among the pixels, though
        // nothing makes sure of it.
        if (random() % 3 == 0) c.key = colours[random() % colours.size()];
        // 0 to 8, where 0 stands for tiles. Few planes with many colours give the faults, so both
        // outcomes are compared.
        c.planes = static_cast<int>(random() % 9);
        Check(c);
    }
}

// Index 3 lies past the two palette entries and must still come back as it was: an indexed picture
// is neither renumbered nor checked against its palette here.
TEST(ColourPalette, IndexedPicturesAreLeftAlone) {
    const cli::PictureOutcome outcome =
        cli::IndexColours(IndexedPicture(2, {3, 1}, {{1, 2, 3}, {4, 5, 6}}), cli::ColourRules{});
    ASSERT_TRUE(std::holds_alternative<cli::Picture>(outcome));
    EXPECT_EQ(BytesOf(std::get<cli::Picture>(outcome).indexes), (std::vector<std::uint8_t>{3, 1}));
    EXPECT_EQ(std::get<cli::Picture>(outcome).palette.size(), 2U);
}

// 0x102030 and 0x112233 both cut to 1, 2, 3, hence 1 at 12 bits. With 0x102030 as the key its two
// pixels are entry 0 and one colour is left, 2 in all. The key 0x000001 occurs nowhere but still
// takes entry 0, which makes 3.
TEST(ColourPalette, CountGivesEntryZeroForTransparencyOrKey) {
    const cli::Picture picture = ColourPicture(3, {Opaque(0x102030), Opaque(0x112233), Opaque(0x102030)});
    EXPECT_EQ(cli::CountColours(picture.rgba, cli::FullComponents(), std::nullopt), 2U);
    EXPECT_EQ(cli::CountColours(picture.rgba, cli::TopFourBits(), std::nullopt), 1U);
    EXPECT_EQ(cli::CountColours(picture.rgba, cli::FullComponents(), cli::Rgb{0x10, 0x20, 0x30}), 2U);
    EXPECT_EQ(cli::CountColours(picture.rgba, cli::FullComponents(), cli::Rgb{0, 0, 1}), 3U);
    const cli::Picture clear = ColourPicture(2, {kClear, Opaque(0x102030)});
    EXPECT_EQ(cli::CountColours(clear.rgba, cli::FullComponents(), std::nullopt), 2U);
}

// Exactly six hexadecimal digits in either case, with nothing before or between them. "FF 0AA" and
// "0xFF00" have the right length and fail on a character.
TEST(ColourPalette, KeyColourText) {
    EXPECT_EQ(cli::ReadHexColour("FF00aa"), (cli::Rgb{0xFF, 0x00, 0xAA}));
    EXPECT_EQ(cli::ReadHexColour("09afAF"), (cli::Rgb{0x09, 0xAF, 0xAF}));
    for (const char* bad : {"", "FF00A", "FF00AA0", "#FF00AA", "GG0000", "FF 0AA", "0xFF00"}) {
        EXPECT_FALSE(cli::ReadHexColour(bad).has_value()) << bad;
    }
}

}  // namespace
}  // namespace bmpconv::testing
