// `bmpconv info`'s line, from pictures as the decoders give them.
#include <gtest/gtest.h>

#include "bmpconv/picture_info.h"
#include "tests/support/picture_fixture.h"

namespace bmpconv::testing {
namespace {

using model::Rgba;

TEST(PictureInfo, Lines) {
    struct Case {
        const char* format;
        cli::Picture picture;
        std::string line;
    };
    // Thirty-two indices at width 8 make the 4 rows of the first case.
    std::vector<std::uint8_t> sixteen;
    for (int i = 0; i < 32; ++i) sixteen.push_back(static_cast<std::uint8_t>(i % 14));  // 0 to 13
    std::vector<Rgba> merging;  // 5 colours: two pairs alike at 12 bits
    // Keeping the high nibbles turns the first two into 123 and the next two into FFF, so five
    // colours become three and the line reports 2 merged.
    for (const std::uint32_t c : {0x102030U, 0x1F2F3FU, 0xFFFFFFU, 0xF0F0F0U, 0x000000U}) {
        merging.push_back({static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                           static_cast<std::uint8_t>(c), 255});
    }
    std::vector<Rgba> withClear = merging;
    // The clear pixel counts as a sixth colour. Its nibbles are 000 like black's, yet the merge
    // count stays at 2.
    withClear.push_back({1, 2, 3, 0});
    std::vector<Rgba> many;
    // The three high nibbles spell out i, so 299 (0x12B) becomes red 0xB0, green 0x20, blue 0x10.
    // 300 colours exceed the 256 that 8 bitplanes can number.
    for (std::uint32_t i = 0; i < 300; ++i) many.push_back({static_cast<std::uint8_t>(i % 16 << 4), static_cast<std::uint8_t>(i / 16 % 16 << 4),
                        static_cast<std::uint8_t>(i / 256 << 4), 255});  // none alike at 12 bits
    // Bitplanes follow the highest index, not the number of colours: a single pixel of index 128
    // needs 8, index 13 needs 4, and index 0 still counts as 1.
    Case cases[] = {
        {"PNG indexed 4-bit", IndexedPicture(8, sixteen, cli::Palette(16)),
         "PNG indexed 4-bit, 8x4, 14 colours, highest index 13, 4 bitplanes"},
        {"BMP 8-bit", IndexedPicture(2, {0, 0}, cli::Palette(256)), "BMP 8-bit, 2x1, 1 colour, highest index 0, 1 bitplane"},
        {"BMP 8-bit RLE8", IndexedPicture(1, {128}, cli::Palette(256)),
         "BMP 8-bit RLE8, 1x1, 1 colour, highest index 128, 8 bitplanes"},
        {"PNG RGB 8-bit", ColourPicture(5, merging),
         "PNG RGB 8-bit, 5x1, 5 colours, highest index 4, 3 bitplanes, 2 merge at 12 bits"},
        {"PNG RGBA 8-bit", ColourPicture(3, withClear),
         "PNG RGBA 8-bit, 3x2, 6 colours, highest index 5, 3 bitplanes, 2 merge at 12 bits"},
        {"PNG RGB 8-bit", ColourPicture(30, many),
         "PNG RGB 8-bit, 30x10, 300 colours, too many for 8 bitplanes, 0 merge at 12 bits"},
        {"BMP 8-bit", cli::Picture{}, "BMP 8-bit, 0x0, no pixels"},
    };
    for (Case& c : cases) {
        // Moves the picture out of the table, so each case can be described only once and the
        // array cannot be const.
        const std::optional<std::string> line = cli::DescribePicture(cli::DecodedPicture{std::move(c.picture), c.format});
        ASSERT_TRUE(line.has_value());
        EXPECT_EQ(*line, c.line);
    }
}

}  // namespace
}  // namespace bmpconv::testing
