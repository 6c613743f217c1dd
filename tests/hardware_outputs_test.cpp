// bmpconv's hardware outputs in-process, from a picture to the files the
// pipeline makes: every layout against the independent model of
// tests/support/hardware_reference.h, the depth rule, the palette forms
// word by word, sprite positions, tile deduplication, source text, the
// previews and the interop data.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "bmpconv/pipeline.h"
#include "bmpconv/sprites.h"
#include "simd/simd.h"
#include "tests/support/batch_reference.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/hardware_reference.h"
#include "tests/support/png_fixture.h"
#include "tests/support/reference.h"

namespace bmpconv::testing {
namespace {

using cli::OutputChoice;
using cli::OutputKindId;
using Files = std::map<std::string, Bytes>;

// A picture whose indexes run through 0 to `colours` - 1 irregularly.
Bytes Pixels(std::int64_t w, std::int64_t h, int colours) {
    // Mixing the position, the row and a square modulo 7 keeps neighbouring rows from repeating.
    // With w = 8 and 32 colours, pixel 9 is (333 + 11 + 4) % 32 = 28. One colour gives a picture
    // of zeros, and more than 256 would not fit the byte.
    Bytes pixels;
    for (std::int64_t i = 0; i < w * h; ++i) {
        pixels.push_back(static_cast<std::uint8_t>((i * 37 + i / w * 11 + (i * i) % 7) % colours));
    }
    return pixels;
}

// Green falls by one per entry, so no two entries are equal, and the three components move at
// different rates, which exposes swapped channels. Entry 1 is (44, 254, 7). More than 256 entries
// would make green negative.
std::vector<reference::Colour> HandPalette(int entries) {
    std::vector<reference::Colour> colours;
    for (int i = 0; i < entries; ++i) colours.push_back({(i * 41 + 3) % 256, 255 - i, (i * 7) % 256});
    return colours;
}

// Builds the picture in memory, so these tests do not depend on reading an image file. The caller
// must pass w x h indexes in topDown, and palette components from 0 to 255, because the casts to
// bytes would cut larger ones.
cli::Picture PictureOf(const Bytes& topDown, std::uint32_t w, std::uint32_t h,
                       const std::vector<reference::Colour>& colours = HandPalette(256)) {
    cli::Picture picture;
    picture.width = w;
    picture.height = h;
    for (const reference::Colour& c : colours) {
        picture.palette.push_back(
            {static_cast<std::uint8_t>(c.r), static_cast<std::uint8_t>(c.g), static_cast<std::uint8_t>(c.b)});
    }
    picture.indexes = ToBuffer(topDown);
    return picture;
}

// What a test needs to keep of a conversion: the fault text, empty on success, and the outputs by
// file name.
struct Converted {
    std::string fault;
    Files files;
};

// Runs one conversion under the base name p, which is why the expected files below begin with p_.
// The outputs move from a list to a map, so their order is lost and comparisons go by name. A test
// that cares about the order has to call the pipeline itself, as the interop test does.
Converted Convert(const Bytes& topDown, std::uint32_t w, std::uint32_t h, const OutputChoice& choice,
                  const std::vector<reference::Colour>& colours = HandPalette(256)) {
    const cli::FileOutcome outcome = cli::ConvertPicture(PictureOf(topDown, w, h, colours), "p", choice);
    Converted converted{outcome.fault, {}};
    for (const cli::NamedData& output : outcome.outputs) converted.files[output.name] = ToBytes(output.data.Produced());
    return converted;
}

// The names come out in the map's sorted order, so an expected list must be written
// alphabetically, not in the order the pipeline makes the files.
std::vector<std::string> NamesOf(const Files& files) {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : files) names.push_back(name);
    return names;
}

// Starts from the defaults of OutputChoice and lets settle change what a case is about. An empty
// function tests false and is skipped, so a case without a settle callback runs on the defaults
// alone.
OutputChoice Choose(std::vector<OutputKindId> kinds, const std::function<void(OutputChoice&)>& settle = {}) {
    OutputChoice choice;
    choice.kinds = std::move(kinds);
    if (settle) settle(choice);
    return choice;
}

// --- every layout against the model --------------------------------------

struct LayoutCase {
    const char* name;
    // Besides the size of the picture, these are the w and h handed to the model, so both sides
    // work from the same numbers.
    std::uint32_t width, height;
    int colours;  // indexes 0 to colours - 1
    OutputChoice choice;
    // The expected data files (without the palette) from the top-down pixels.
    std::function<Files(const Bytes&, std::int64_t, std::int64_t)> expected;
};

// The same pixels go through the pipeline and through the model, and the two sets of files must be
// equal. Comparing whole maps also catches a missing or an additional data file, which a look at
// single names would miss.
TEST(HardwareLayouts, EveryLayoutMatchesTheModel) {
    using reference::SpriteSpec;
    const std::vector<LayoutCase> cases = {
        {"PlanesDepthFromThePicture", 48, 6, 32, Choose({OutputKindId::Planes}),
         [](const Bytes& t, auto w, auto h) {
             // The choice sets no depth. Indexes up to 31 need five bits, so the pipeline has to
             // arrive at the 5 given to the model here.
             return Files{{"p_bitplanes.bin", reference::Planes(t, w, h, 5)}};
         }},
        {"PlanesOneColour", 16, 4, 1, Choose({OutputKindId::Planes}),
         [](const Bytes& t, auto w, auto h) {
             // A picture of index 0 alone needs no bits at all, but still gets one plane.
             return Files{{"p_bitplanes.bin", reference::Planes(t, w, h, 1)}};
         }},
        {"PlanesLowBitsAndMaskOfTheWholeIndex", 32, 5, 256,
         Choose({OutputKindId::Planes, OutputKindId::Mask},
                [](auto& c) {
                    // Three planes keep index % 8, so index 8 leaves no bit in them. The mask is
                    // made from the uncut index and still marks that pixel, which is why the
                    // model's mask receives the original pixels.
                    c.depth = 3;
                    c.lowBits = true;
                }),
         [](const Bytes& t, auto w, auto h) {
             return Files{{"p_bitplanes.bin", reference::Planes(t, w, h, 3)},
                          {"p_mask.bin", reference::Mask(t, w, h, false, 1)}};
         }},
        {"InterleavedWithInvertedMaskRepeated", 24, 7, 16,
         Choose({OutputKindId::Planes, OutputKindId::Mask},
                [](auto& c) {
                    // Interleaving repeats each mask row once per plane so that the mask lines up
                    // with the picture data. With 16 colours that is four times, the last argument
                    // of the model's mask.
                    c.interleaved = true;
                    c.mask = cli::MaskForm::Inverted;
                }),
         [](const Bytes& t, auto w, auto h) {
             return Files{{"p_bitplanes.bin", reference::InterleavedPlanes(t, w, h, 4)},
                          {"p_mask.bin", reference::Mask(t, w, h, true, 4)}};
         }},
        {"Chunky8", 12, 5, 256, Choose({OutputKindId::Chunky}, [](auto& c) { c.depth = 8; }),
         [](const Bytes& t, auto, auto) {
             // At depth 8 a pixel takes a byte of its own, so 12 x 5 pixels make 60 bytes.
             return Files{{"p_chunky.bin", reference::Chunky(t, 8)}};
         }},
        {"Chunky4", 18, 3, 16, Choose({OutputKindId::Chunky}, [](auto& c) { c.depth = 4; }),
         [](const Bytes& t, auto, auto) {
             return Files{{"p_chunky.bin", reference::Chunky(t, 4)}};
         }},
        {"Chunky4LowBitsOddPixelCount", 2, 3, 256,
         Choose({OutputKindId::Chunky},
                [](auto& c) {
                    // Six pixels at 4 bits come to 24 bits, which is no multiple of 16 or 32, so
                    // an encoder that works in larger units has a remainder to deal with. Low bits
                    // turn an index such as 0x5A into 0xA.
                    c.depth = 4;
                    c.lowBits = true;
                }),
         [](const Bytes& t, auto, auto) {
             return Files{{"p_chunky.bin", reference::Chunky(t, 4)}};
         }},
        {"Chunky2", 36, 3, 4, Choose({OutputKindId::Chunky}, [](auto& c) { c.depth = 2; }),
         [](const Bytes& t, auto, auto) {
             return Files{{"p_chunky.bin", reference::Chunky(t, 2)}};
         }},
        {"Chunky2LowBitsTwelvePixels", 4, 3, 256,
         Choose({OutputKindId::Chunky},
                [](auto& c) {
                    // Twelve pixels at 2 bits are again 24 bits. Index 7 is stored as 3, its low
                    // two bits.
                    c.depth = 2;
                    c.lowBits = true;
                }),
         [](const Bytes& t, auto, auto) {
             return Files{{"p_chunky.bin", reference::Chunky(t, 2)}};
         }},
        {"Sprites16", 48, 5, 4, Choose({OutputKindId::Sprites}, [](auto& c) { c.depth = 2; }),
         [](const Bytes& t, auto w, auto h) {
             // The picture is cut into vertical strips as wide as a sprite, here three of 16. The
             // empty spec leaves the model at its own defaults, which have to agree with those of
             // the choice.
             return Files{{"p_sprites.bin", reference::Sprites(t, w, h, {})}};
         }},
        {"Sprites32ControlWords", 64, 3, 4,
         Choose({OutputKindId::Sprites},
                [](auto& c) {
                    // A width of 64 gives two strips of 32. Control words are asked for without a
                    // position, so the model's placed flag stays unset.
                    c.depth = 2;
                    c.spriteWidth = 32;
                    c.controlWords = true;
                }),
         [](const Bytes& t, auto w, auto h) {
             return Files{
                 {"p_sprites.bin", reference::Sprites(t, w, h, SpriteSpec{.width = 32, .controlWords = true})}};
         }},
        {"Sprites64AttachedPlaced", 128, 40, 16,
         Choose({OutputKindId::Sprites},
                [](auto& c) {
                    // The second strip starts at X 101 + 64 = 165, also odd. The sprite ends at
                    // 230 + 40 = 270, past 255, so the ninth bit of the stop line is needed
                    // although the start line fits eight.
                    c.depth = 4;
                    c.spriteWidth = 64;
                    c.attached = true;
                    c.controlWords = true;
                    c.at = cli::SpritePosition{101, 230};
                }),
         [](const Bytes& t, auto w, auto h) {
             return Files{
                 {"p_sprites.bin",
                  reference::Sprites(t, w, h,
                                     SpriteSpec{.width = 64, .attached = true, .placed = true, .x = 101, .y = 230})}};
         }},
        {"Sprites16AttachedLowBits", 32, 9, 256,
         Choose({OutputKindId::Sprites},
                [](auto& c) {
                    // Attached sprites hold 4 bits a pixel, so of indexes up to 255 the low four
                    // remain.
                    c.depth = 4;
                    c.attached = true;
                    c.lowBits = true;
                }),
         [](const Bytes& t, auto w, auto h) {
             return Files{{"p_sprites.bin", reference::Sprites(t, w, h, SpriteSpec{.attached = true})}};
         }},
        {"TileMap8", 32, 24, 2, Choose({OutputKindId::TileMap}, [](auto& c) { c.tileSide = 8; }),
         [](const Bytes& t, auto w, auto h) {
             // The model returns an optional that is dereferenced without a check, so a case added
             // here must be one the model can build a map for. 32 x 24 pixels make 4 x 3 tiles.
             const auto map = *reference::TileMap(t, w, h, 8, false);
             return Files{{"p_tiles.bin", map.tiles}, {"p_tilemap.bin", map.map}};
         }},
        {"TileMap16", 48, 32, 3, Choose({OutputKindId::TileMap}, [](auto& c) { c.flips = true; }),
         [](const Bytes& t, auto w, auto h) {
             // The choice leaves the tile side alone, so this case also depends on the default
             // being 16.
             const auto map = *reference::TileMap(t, w, h, 16, true);
             return Files{{"p_tiles.bin", map.tiles}, {"p_tilemap.bin", map.map}};
         }},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes pixels = Pixels(c.width, c.height, c.colours);
        const Converted converted = Convert(pixels, c.width, c.height, c.choice);
        ASSERT_EQ(converted.fault, "");
        Files data = converted.files;
        // The layouts are compared without their palette, which has tests of its own below. A
        // palette under another name would stay in the map and fail the comparison.
        data.erase("p_12bit_palette.bin");
        EXPECT_EQ(data, c.expected(pixels, c.width, c.height));
    }
}

// Pictures whose tiles repeat, mirrored and not, so that deduplication finds them.
Bytes RepeatingTiles(std::int64_t w, std::int64_t h, std::int64_t side, int kinds) {
    // Two cycles are laid over each other: the mirroring repeats every four tiles, and the offset
    // tile * 3 % kinds depends on kinds. Tile 1 has form 7 % 4 = 3 and is mirrored both ways. With
    // side 8 and 5 kinds its top left pixel is read at r = 7, c = 7 and is 35 + 49 + 3 = 87. The
    // picture sides must be multiples of the tile side, or the tile numbers go wrong.
    Bytes pixels(static_cast<std::size_t>(w * h));
    for (std::int64_t y = 0; y < h; ++y) {
        for (std::int64_t x = 0; x < w; ++x) {
            const std::int64_t tile = y / side * (w / side) + x / side;
            std::int64_t r = y % side, c = x % side;
            const std::int64_t form = tile * 7 % 4;
            if (form & 1) c = side - 1 - c;
            if (form & 2) r = side - 1 - r;
            pixels[static_cast<std::size_t>(y * w + x)] =
                static_cast<std::uint8_t>((r * 5 + c * c + tile * 3 % kinds) % 256);
        }
    }
    return pixels;
}

TEST(HardwareLayouts, TileMapsOfRepeatingTilesMatchTheModel) {
    for (const int side : {8, 16}) {
        for (const bool flips : {false, true}) {
            SCOPED_TRACE(std::to_string(side) + (flips ? " with flips" : ""));
            // 9 x 7 tiles make 63, enough for the 20 combinations of four forms and five kinds to
            // occur, and each more than once.
            const std::int64_t w = side * 9, h = side * 7;
            const Bytes pixels = RepeatingTiles(w, h, side, 5);
            const Converted converted = Convert(pixels, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h),
                                                Choose({OutputKindId::TileMap}, [&](auto& c) {
                                                    c.tileSide = side;
                                                    c.flips = flips;
                                                }));
            ASSERT_EQ(converted.fault, "");
            const auto expected = *reference::TileMap(pixels, w, h, side, flips);
            EXPECT_EQ(converted.files.at("p_tiles.bin"), expected.tiles);
            EXPECT_EQ(converted.files.at("p_tilemap.bin"), expected.map);
            // This guards the test itself: without repeats, the comparisons above would pass with
            // no deduplication happening. At side 8 the picture has 4032 pixels; 20 tiles without
            // flips take 1280 bytes, and 5 with flips take 320, below the limit of 1008.
            EXPECT_LT(expected.tiles.size(), static_cast<std::size_t>(w * h / (flips ? 4 : 1))) << "tiles repeat";
        }
    }
}

// One 8x8 tile and its three mirrorings, then the same four again: four
// tiles are one with flips; without flips the mirrorings are stored.
TEST(HardwareLayouts, DeduplicationFindsAllFourMirrorings) {
    Bytes tile(64);
    for (int i = 0; i < 64; ++i)
        tile[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 3 + 1);  // no symmetry
    // The buffer is addressed as one row of eight tiles, 64 pixels wide, so the loops below fill
    // its first 512 bytes.
    Bytes pixels(64 * 8 * 8);
    const std::int64_t w = 64;
    for (int t = 0; t < 8; ++t) {
        // t % 4 selects the form: 0 as it is, 1 left to right, 2 top to bottom, 3 both. This order
        // fixes the map entries expected below.
        const bool across = t % 4 == 1 || t % 4 == 3, down = t % 4 >= 2;
        for (int r = 0; r < 8; ++r) {
            for (int c = 0; c < 8; ++c) {
                // Reads the source tile backwards along the mirrored axes. For t = 1 the top left
                // pixel comes from position 7 and is 22; for t = 2 it comes from position 56 and
                // is 169.
                const int from = (down ? 7 - r : r) * 8 + (across ? 7 - c : c);
                pixels[static_cast<std::size_t>(r * w + t * 8 + c)] = tile[static_cast<std::size_t>(from)];
            }
        }
    }
    pixels.resize(64 * 8);
    const auto map = [&](bool flips) {
        const Converted converted = Convert(pixels, 64, 8, Choose({OutputKindId::TileMap}, [&](auto& c) {
                                                c.tileSide = 8;
                                                c.flips = flips;
                                            }));
        EXPECT_EQ(converted.fault, "");
        return converted.files;
    };
    const Files withFlips = map(true);
    EXPECT_EQ(withFlips.at("p_tiles.bin"), tile);
    // A map entry is a 16-bit word, high byte first. 0x4000 means mirrored left to right, 0x8000
    // top to bottom and 0xC000 both; the bits below hold the tile number, 0 throughout here.
    EXPECT_EQ(withFlips.at("p_tilemap.bin"),
              (Bytes{0x00, 0, 0x40, 0, 0x80, 0, 0xC0, 0, 0x00, 0, 0x40, 0, 0x80, 0, 0xC0, 0}));
    const Files without = map(false);
    EXPECT_EQ(without.at("p_tiles.bin").size(), 4U * 64);
    // Tiles are numbered in the order they first appear, so the second four refer back to 0 to 3
    // and store nothing new.
    EXPECT_EQ(without.at("p_tilemap.bin"), (Bytes{0, 0, 0, 1, 0, 2, 0, 3, 0, 0, 0, 1, 0, 2, 0, 3}));
}

// A symmetric tile equals its own mirrorings: the first form, as it is, wins.
TEST(HardwareLayouts, ATileThatIsItsOwnMirrorTakesNoFlipBits) {
    Bytes pixels(16 * 8);
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) {
            // The value depends on the distance to the nearest edges, so mirroring changes
            // nothing: (0, 0), (0, 7), (7, 0) and (7, 7) are all 0.
            pixels[static_cast<std::size_t>(r * 16 + c)] =
                static_cast<std::uint8_t>(std::min(c, 7 - c) + 10 * std::min(r, 7 - r));
            pixels[static_cast<std::size_t>(r * 16 + 8 + c)] = pixels[static_cast<std::size_t>(r * 16 + c)];
        }
    }
    const Converted converted = Convert(pixels, 16, 8, Choose({OutputKindId::TileMap}, [](auto& c) {
                                            c.tileSide = 8;
                                            c.flips = true;
                                        }));
    // Tile 0 fits the second tile in any of the four forms, and an encoder that tried a mirrored
    // form first would write 0x4000 or more here.
    EXPECT_EQ(converted.files.at("p_tilemap.bin"), (Bytes{0, 0, 0, 0}));
}

// A tile that is its own half turn equals a stored tile both mirrored left
// to right and mirrored top to bottom: left to right is looked for first.
TEST(HardwareLayouts, ATileFoundInTwoFormsTakesTheFormLookedForFirst) {
    Bytes pixels(16 * 8);
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) {
            // Q(r, c) = Q(7 - r, 7 - c), and Q(r, c) != Q(r, 7 - c) for c < 4.
            const int value = (r < 4 ? r * 8 + c : (7 - r) * 8 + (7 - c)) + 1;
            // The upper half holds 1 to 32 in reading order and the lower half the same backwards:
            // (0, 0) and (7, 7) are both 1, while (0, 7) is 8. The half turn is thus the identity,
            // but a single mirroring is not.
            pixels[static_cast<std::size_t>(r * 16 + 8 + c)] = static_cast<std::uint8_t>(value);
        }
    }
    // The first tile is the second mirrored left to right.
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c)
            pixels[static_cast<std::size_t>(r * 16 + c)] = pixels[static_cast<std::size_t>(r * 16 + 8 + 7 - c)];
    }
    const Converted converted = Convert(pixels, 16, 8, Choose({OutputKindId::TileMap}, [](auto& c) {
                                            c.tileSide = 8;
                                            c.flips = true;
                                        }));
    // Mirroring tile 0 top to bottom would give the same pixels, so 0x8000 would also draw
    // correctly. The entry is fixed at 0x4000 to keep the output files stable.
    EXPECT_EQ(converted.files.at("p_tilemap.bin"), (Bytes{0, 0, 0x40, 0}));
    // The model must search in the same order; otherwise the two could differ in bytes while
    // showing the same picture.
    EXPECT_EQ(converted.files.at("p_tilemap.bin"), reference::TileMap(pixels, 16, 8, 8, true)->map);
}

// Tile t holds t in its first two pixels: every tile differs.
Bytes DistinctTiles(std::int64_t across, std::int64_t down) {
    const std::int64_t w = across * 8;
    Bytes pixels(static_cast<std::size_t>(w * down * 8));
    for (std::int64_t t = 0; t < across * down; ++t) {
        // Finds the tile's top left pixel: whole rows of tiles first, then tiles within the row.
        // With 128 across, tile 129 is at 1 * 8 * 1024 + 1 * 8 = 8200.
        const std::size_t at = static_cast<std::size_t>(t / across * 8 * w + t % across * 8);
        // The number is split over two pixels because one byte tells just 256 tiles apart. Tile
        // 300 holds 0x2C and 0x01, and the scheme works up to tile 65535.
        pixels[at] = static_cast<std::uint8_t>(t & 0xFF);
        pixels[at + 1] = static_cast<std::uint8_t>(t >> 8);
    }
    return pixels;
}

TEST(HardwareLayouts, AMapHoldsAtMost16384DistinctTiles) {
    const auto choice = Choose({OutputKindId::TileMap}, [](auto& c) { c.tileSide = 8; });
    // 128 x 128 tiles: exactly 16384, numbered in order.
    const Converted full = Convert(DistinctTiles(128, 128), 1024, 1024, choice);
    ASSERT_EQ(full.fault, "");
    const Bytes& map = full.files.at("p_tilemap.bin");
    ASSERT_EQ(map.size(), 2U * 16384);
    // The last entry is 16383, or 0x3FFF, the largest number that fits the 14 bits beside the two
    // flip bits.
    EXPECT_EQ(map[2 * 16383], 0x3F);
    EXPECT_EQ(map[2 * 16383 + 1], 0xFF);
    EXPECT_EQ(full.files.at("p_tiles.bin").size(), 16384U * 64);
    // 129 x 128: tile 16384 is one too many.
    const Converted over = Convert(DistinctTiles(129, 128), 1032, 1024, choice);
    // The fault counts columns and rows from 0: 127 rows of 129 tiles are 16383, so tile 16384 is
    // at column 1 of row 127.
    EXPECT_EQ(over.fault, "more than 16384 distinct tiles (the tile at column 1, row 127 would be the 16385th)");
    // A fault leaves no files at all, not even the tiles gathered before the limit was met.
    EXPECT_TRUE(over.files.empty());
}

// --- the depth rule --------------------------------------------------------

TEST(DepthRule, TheDefaultIsTheFewestPlanesThatHoldTheHighestIndex) {
    // The pairs lie on both sides of the powers of two: 3 still fits two planes, 4 needs a third,
    // and 127 and 128 part seven planes from eight. Index 0 gets one plane, as a picture cannot
    // have none.
    for (const auto& [highest, planes] :
         std::vector<std::pair<int, int>>{{0, 1}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {127, 7}, {128, 8}, {255, 8}}) {
        SCOPED_TRACE(highest);
        Bytes pixels(64, 0);
        // A single pixel away from the start carries the highest index, so the search has to look
        // beyond the first row.
        pixels[37] = static_cast<std::uint8_t>(highest);
        const Converted converted = Convert(pixels, 16, 4, Choose({OutputKindId::Planes}));
        EXPECT_EQ(converted.files.at("p_bitplanes.bin"), reference::Planes(pixels, 16, 4, planes));
    }
}

TEST(DepthRule, ADeeperIndexIsAFaultNamingTheHighestOne) {
    struct Case {
        const char* name;
        OutputChoice choice;
        std::string fault;
    };
    // The choice carries the limit twice: depth is the number that is enforced, and depthLimit is
    // the wording that ends the message. The two must be kept in step, or the fault would explain
    // a limit that was not applied.
    const auto planes4 = Choose({OutputKindId::Planes, OutputKindId::Mask}, [](auto& c) {
        c.depth = 4;
        c.depthLimit = "-d 4 asked for 4";
    });
    const std::vector<Case> cases = {
        {"Planes", planes4, "index 31 needs 5 bitplanes; -d 4 asked for 4"},
        {"Sprites",
         Choose({OutputKindId::Sprites},
                [](auto& c) {
                    c.depth = 2;
                    c.depthLimit = "sprites hold 2";
                }),
         "index 31 needs 5 bitplanes; sprites hold 2"},
        {"AttachedSprites",
         Choose({OutputKindId::Sprites},
                [](auto& c) {
                    c.depth = 4;
                    c.attached = true;
                    c.depthLimit = "attached sprites hold 4";
                }),
         "index 31 needs 5 bitplanes; attached sprites hold 4"},
        {"Chunky2",
         Choose({OutputKindId::Chunky},
                [](auto& c) {
                    c.depth = 2;
                    c.depthLimit = "-d 2 asked for 2";
                }),
         "index 31 needs 5 bitplanes; -d 2 asked for 2"},
    };
    // Indexes 0 to 31, with 17 and 5 more often than 31.
    Bytes pixels = Pixels(32, 4, 32);
    pixels[3] = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The choices leave lowBits unset. With it set, as in the layout cases above, the same
        // indexes are cut to fit and there is no fault.
        const Converted converted = Convert(pixels, 32, 4, c.choice);
        EXPECT_EQ(converted.fault, c.fault);
        EXPECT_TRUE(converted.files.empty());
    }
    // Indexes up to 5 at -d 2: 5 is the highest beyond, 3 is not.
    Bytes small(64, 3);
    // Both 5 and 4 need three bits. The message has to name 5 because it is the highest, whichever
    // of the two comes first or occurs more often.
    small[9] = 5;
    small[10] = 4;
    EXPECT_EQ(Convert(small, 16, 4,
                      Choose({OutputKindId::Sprites},
                             [](auto& c) {
                                 c.depth = 2;
                                 c.depthLimit = "sprites hold 2";
                             }))
                  .fault,
              "index 5 needs 3 bitplanes; sprites hold 2");
    // Tiles hold whole indexes: no rule.
    EXPECT_EQ(Convert(pixels, 32, 16 * 0 + 4, Choose({OutputKindId::Chunky}, [](auto& c) { c.depth = 8; })).fault, "");
}

// Every path of the processor gives the model's sprites, strips of 16 past
// the last 32 pixels of a row included.
TEST(HardwareLayouts, SpritesOnEveryPathMatchTheModel) {
    // Calls the encoder directly, since the path is an argument there. The list holds what this
    // processor supports, so a machine with fewer paths tests fewer.
    for (const simd::Path path : simd::SupportedPaths()) {
        for (const int width : {16, 32, 64}) {
            for (const bool attached : {false, true}) {
                SCOPED_TRACE(std::string(simd::NameOf(path)) + " " + std::to_string(width) +
                             (attached ? " attached" : ""));
                // Five strips make the row 80 pixels wide at sprite width 16: two groups of 32 and
                // a last strip of 16.
                const std::uint32_t w = static_cast<std::uint32_t>(width) * 5, h = 11;
                // Indexes run to 255, more than sprites can hold, so the paths must agree in
                // dropping the high bits as well.
                const Bytes pixels = Pixels(w, h, 256);
                const cli::SpriteLayout layout{width, attached, true, cli::SpritePosition{77, 300}};
                const std::optional<ConvertedData> sprites = cli::EncodeSprites(ToBuffer(pixels), w, h, layout, path);
                ASSERT_TRUE(sprites);
                EXPECT_EQ(ToBytes(sprites->Produced()),
                          reference::Sprites(
                              pixels, w, h, {.width = width, .attached = attached, .placed = true, .x = 77, .y = 300}));
            }
        }
    }
}

// --- sprite positions --------------------------------------------------------

TEST(SpritePositions, ControlWordsCarryTheHighBitsAndOddX) {
    struct Case {
        int x, y, height, width;
        bool attached;
    };
    // Y 260 and VSTOP 300 both have bit 8; Y 200 + 60 carries VSTOP over 255.
    const std::vector<Case> cases = {
        {131, 260, 40, 16, false}, {130, 200, 60, 32, true}, {3, 0, 255, 64, false}, {511 - 48, 451, 60, 16, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        // Four strips side by side show that X moves on by the sprite width from one strip to the
        // next while Y stays the same.
        const auto w = static_cast<std::uint32_t>(c.width * 4);
        const Bytes pixels = Pixels(w, c.height, c.attached ? 16 : 4);
        const OutputChoice choice = Choose({OutputKindId::Sprites}, [&](auto& o) {
            // Attached sprites have 4 bits a pixel and single ones 2. The pixels above were made
            // with 16 or 4 colours to match, so the depth rule does not step in.
            o.depth = c.attached ? 4 : 2;
            o.spriteWidth = c.width;
            o.attached = c.attached;
            o.controlWords = true;
            o.at = cli::SpritePosition{c.x, c.y};
        });
        const Converted converted = Convert(pixels, w, static_cast<std::uint32_t>(c.height), choice);
        ASSERT_EQ(converted.fault, "");
        EXPECT_EQ(converted.files.at("p_sprites.bin"),
                  reference::Sprites(pixels, w, c.height,
                                     {.width = c.width, .attached = c.attached, .placed = true, .x = c.x, .y = c.y}));
    }
    // The words of a 16-wide sprite at 131,260 of height 40, by hand: POS
    // 0x0441 (Y low 0x04, X >> 1 = 65), CTL 0x2C07 (VSTOP 300: low 0x2C,
    // bit 8 at bit 1; Y's bit 8 at bit 2; X odd at bit 0).
    const Bytes pixels(16 * 40, 0);
    // A picture as wide as one sprite gives a single strip, so the file begins with its control
    // words. Checking them by hand guards against the encoder and the model sharing a mistake.
    const Converted one = Convert(pixels, 16, 40, Choose({OutputKindId::Sprites}, [](auto& o) {
                                      o.depth = 2;
                                      o.controlWords = true;
                                      o.at = cli::SpritePosition{131, 260};
                                  }));
    const Bytes& bytes = one.files.at("p_sprites.bin");
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{0x04, 0x41, 0x2C, 0x07}));
}

TEST(SpritePositions, PositionsPastTheRegistersAreFaults) {
    const Bytes pixels(64 * 12, 1);
    // Returns the fault alone. controlWords is not set, so a position by itself must be enough to
    // bring the range check about.
    const auto placed = [&](int x, int y) {
        return Convert(pixels, 64, 12,
                       Choose({OutputKindId::Sprites},
                              [&](auto& o) {
                                  o.depth = 2;
                                  o.at = cli::SpritePosition{x, y};
                              }))
            .fault;
    };
    EXPECT_EQ(placed(0, 499), "");
    // The picture is 12 lines high. Y 499 ends at 511 and passes, as the line above shows; one
    // line more needs 512, which nine bits cannot hold.
    EXPECT_EQ(placed(0, 500), "VSTOP 512 (Y 500 + height 12) is past 511");
    EXPECT_EQ(placed(511 - 48, 0), "");
    // The sprite width is left at its default of 16, so 64 pixels make strips 0 to 3. The first
    // three start at 464, 480 and 496, and the fault names the one that leaves the range.
    EXPECT_EQ(placed(512 - 48, 0), "strip 3 at X 512 is past 511");
}

// --- palette forms -----------------------------------------------------------

TEST(PaletteForms, CopperAndLoadRgb32WordByWord) {
    // Three colours chosen so that cutting and rounding differ.
    const std::vector<reference::Colour> palette = {{0x12, 0x9A, 0xFF}, {0x0F, 0x07, 0xF7}, {0x80, 0x00, 0x4C}};
    const Bytes pixels(8, 0);
    const auto paletteFile = [&](cli::PaletteForm form, int count, bool round) {
        // The picture is kept to eight pixels of index 0, because the palette file depends on the
        // palette and the form, not on the pixels.
        const Converted converted = Convert(pixels, 8, 1,
                                            Choose({OutputKindId::Planes},
                                                   [&](auto& c) {
                                                       c.palette = {form, count, round};
                                                   }),
                                            palette);
        for (const auto& [name, bytes] : converted.files) {
            // Finds the file by its ending because the middle of the name changes with the form.
            // If there is none, the empty result below fails the comparison.
            if (name.ends_with("_palette.bin")) return bytes;
        }
        return Bytes{};
    };
    // COLOR00 to COLOR02 with the top nibbles, then rounded ((v + 8) / 17):
    // the second colour's 0x0F is 0 cut and 1 rounded.
    EXPECT_EQ(paletteFile(cli::PaletteForm::Copper, 3, false),
              (Bytes{0x01, 0x80, 0x01, 0x9F, 0x01, 0x82, 0x00, 0x0F, 0x01, 0x84, 0x08, 0x04}));
    EXPECT_EQ(paletteFile(cli::PaletteForm::Copper, 3, true),
              (Bytes{0x01, 0x80, 0x01, 0x9F, 0x01, 0x82, 0x01, 0x0F, 0x01, 0x84, 0x08, 0x04}));
    // The same rounded colours as in the Copper list, without the register word before each.
    EXPECT_EQ(paletteFile(cli::PaletteForm::Bits12, 2, true), (Bytes{0x01, 0x9F, 0x01, 0x0F}));
    // The first word is the number of colours and the second the first colour to set. Each
    // component then fills 32 bits with its byte repeated, 0x12 becoming 0x12121212, and a zero
    // long word ends the table.
    EXPECT_EQ(paletteFile(cli::PaletteForm::LoadRgb32, 2, false),
              (Bytes{0x00, 0x02, 0x00, 0x00, 0x12, 0x12, 0x12, 0x12, 0x9A, 0x9A, 0x9A, 0x9A, 0xFF, 0xFF, 0xFF, 0xFF,
                     0x0F, 0x0F, 0x0F, 0x0F, 0x07, 0x07, 0x07, 0x07, 0xF7, 0xF7, 0xF7, 0xF7, 0x00, 0x00, 0x00, 0x00}));
    // The colours are written twice, since a colour register takes 4 bits per component. 0x0106 is
    // BPLCON3; its value 0x0200 sets the bit that sends the following writes to the low halves.
    // 0x12, 0x9A, 0xFF is therefore split into 0x019F and 0x02AF.
    EXPECT_EQ(paletteFile(cli::PaletteForm::CopperAga, 2, false),
              (Bytes{0x01, 0x06, 0x00, 0x00, 0x01, 0x80, 0x01, 0x9F, 0x01, 0x82, 0x00, 0x0F,
                     0x01, 0x06, 0x02, 0x00, 0x01, 0x80, 0x02, 0xAF, 0x01, 0x82, 0x0F, 0x77}));
    // Each colour takes four bytes, with a zero byte before red, green and blue.
    EXPECT_EQ(paletteFile(cli::PaletteForm::Bits32, 2, false), (Bytes{0, 0x12, 0x9A, 0xFF, 0, 0x0F, 0x07, 0xF7}));
}

TEST(PaletteForms, EveryFormAndCountMatchesTheModel) {
    using F = cli::PaletteForm;
    using R = reference::Form;
    const std::vector<std::tuple<F, R, std::string>> forms = {
        {F::Bits12, R::Bits12, "12bit"},  {F::Bits24, R::Bits24, "24bit"},
        {F::Bits32, R::Bits32, "32bit"},  {F::LoadRgb32, R::LoadRgb32, "loadrgb32"},
        {F::Copper, R::Copper, "copper"}, {F::CopperAga, R::CopperAga, "copper_aga"}};
    // A short palette: entries past its 40 are black.
    const std::vector<reference::Colour> palette = HandPalette(40);
    const Bytes pixels(8, 0);
    for (const auto& entry : forms) {
        const F form = std::get<0>(entry);
        const R model = std::get<1>(entry);
        const std::string& name = std::get<2>(entry);
        // 31, 32 and 33 lie around the 32 colour registers of a bank, where the AGA list has to
        // switch banks. 64 and more also ask for entries the palette does not have.
        for (const int count : {1, 31, 32, 33, 64, 200, 256}) {
            for (const bool round : {false, true}) {
                // Rounding decides how 8 bits become 4, so it is tried with the two forms that
                // store 4 bits per component and nothing else.
                if (round && form != F::Bits12 && form != F::Copper) continue;
                // The plain Copper list has the 32 registers COLOR00 to COLOR31 to write to and no
                // banks.
                if (form == F::Copper && count > 32) continue;
                SCOPED_TRACE(name + " " + std::to_string(count) + (round ? " rounded" : ""));
                const Converted converted = Convert(pixels, 8, 1,
                                                    Choose({OutputKindId::Planes},
                                                           [&](auto& c) {
                                                               c.palette = {form, count, round};
                                                           }),
                                                    palette);
                // Looking the file up by its exact name checks the naming of the form as well; at
                // throws if the name differs.
                EXPECT_EQ(converted.files.at("p_" + name + "_palette.bin"),
                          reference::PaletteForm(palette, model, count, round));
            }
        }
    }
}

// --- source text ---------------------------------------------------------------

TEST(SourceText, EveryOutputAsAsmOrCUnderItsSymbol) {
    Bytes pixels(8 * 17);
    // The leftmost pixel of each row is set, which is the highest bit of its byte. Seventeen rows
    // give one byte more than a source line holds, so the text must go on to a second line.
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i % 8 == 0 ? 1 : 0);
    const auto choice = [](cli::TextForm text) {
        return Choose({OutputKindId::Planes}, [&](auto& c) {
            c.text = text;
            c.palette = {cli::PaletteForm::Copper, 2, false};
        });
    };
    // One plane of 17 rows: 0x80 each.
    const std::vector<reference::Colour> two = {{0, 0, 0}, {0xFF, 0x80, 0x01}};
    const Converted asmText = Convert(pixels, 8, 17, choice(cli::TextForm::Asm), two);
    // The palette becomes source text along with the planes, and both change their ending from
    // .bin to .s.
    EXPECT_EQ(NamesOf(asmText.files), (std::vector<std::string>{"p_bitplanes.s", "p_copper_palette.s"}));
    const std::string asmPlanes(asmText.files.at("p_bitplanes.s").begin(), asmText.files.at("p_bitplanes.s").end());
    // Rows eight pixels wide take one byte and are not padded to a word, so there are 17 values:
    // 16 on the first line and one on the second.
    EXPECT_EQ(asmPlanes,
              "p_bitplanes:\n"
              "\tdc.b\t$80,$80,$80,$80,$80,$80,$80,$80,$80,$80,$80,$80,$80,$80,$80,$80\n"
              "\tdc.b\t$80\n");
    const Converted cText = Convert(pixels, 8, 17, choice(cli::TextForm::C), two);
    const std::string cPalette(cText.files.at("p_copper_palette.h").begin(),
                               cText.files.at("p_copper_palette.h").end());
    // Two colours of a register word and a colour word each give the 8 in the brackets. The second
    // colour 0xFF, 0x80, 0x01 is cut to 0x0F80.
    EXPECT_EQ(cPalette,
              "static const unsigned char p_copper_palette[8] = {\n"
              "\t0x01, 0x80, 0x00, 0x00, 0x01, 0x82, 0x0F, 0x80,\n"
              "};\n");
}

TEST(SourceText, SymbolsAreMadeOfLettersDigitsAndUnderscores) {
    const Bytes pixels(8, 0);
    for (const auto& [base, symbol] :
         std::vector<std::pair<std::string, std::string>>{{"title", "title_chunky"},
                                                          {"9lives", "_9lives_chunky"},
                                                          {"my-logo+2", "my_logo_2_chunky"},
                                                          {"_x", "_x_chunky"}}) {
        // Calls the pipeline directly because Convert fixes the base name at p.
        const cli::FileOutcome outcome =
            cli::ConvertPicture(PictureOf(pixels, 8, 1), base, Choose({OutputKindId::Chunky}, [](auto& c) {
                                    c.depth = 8;
                                    c.text = cli::TextForm::Asm;
                                }));
        ASSERT_FALSE(outcome.outputs.empty());
        // The file name keeps the base as given; the replacements apply to the symbol alone.
        // my-logo+2 becomes my_logo_2, and 9lives gets an underscore in front because a symbol
        // cannot begin with a digit.
        EXPECT_EQ(outcome.outputs[0].name, base + "_chunky.s");
        const std::string text(outcome.outputs[0].data.Produced().begin(), outcome.outputs[0].data.Produced().end());
        // The label is the first line of the text, so the data after it does not matter here.
        EXPECT_EQ(text.substr(0, text.find('\n')), symbol + ":");
    }
}

// --- previews --------------------------------------------------------------------

// The colours the preview must show: each pixel through `shown` (the index
// the hardware ends up with) and the palette file's colour of it.
void ExpectPreview(const Bytes& png, const Bytes& pixels, const std::function<std::array<int, 3>(int)>& shown) {
    // The PNG must decode to at least as many pixels as are passed in, since the loop indexes it
    // by their count. The fatal check below leaves this function, not the test that called it.
    const std::optional<DecodedRgb> preview = DecodePngToRgb(png);
    ASSERT_TRUE(preview);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const std::array<int, 3> colour = shown(pixels[i]);
        // Differences are counted instead of reported one by one, so a wrong preview gives one
        // failure and not thousands.
        for (std::size_t k = 0; k < 3; ++k) wrong += preview->rgb[3 * i + k] != colour[k];
    }
    EXPECT_EQ(wrong, 0U);
}

TEST(Previews, EveryKindShowsWhatTheHardwareShows) {
    const std::vector<reference::Colour> palette = HandPalette(256);
    struct Case {
        const char* name;
        OutputChoice choice;
        int colours;
        // 8 stands for nothing being lost, even where the picture has fewer colours.
        int keptBits;  // the index bits the output keeps
        std::string preview;
    };
    const auto withPreview = [](std::vector<OutputKindId> kinds, const std::function<void(OutputChoice&)>& settle) {
        // Turns the preview on after the case's own settings. Capturing settle by reference works
        // because Choose calls the wrapper before it returns and does not keep it.
        return Choose(std::move(kinds), [&](auto& c) {
            settle(c);
            c.preview = true;
        });
    };
    const std::vector<Case> cases = {
        {"Planes3LowBits",
         withPreview({OutputKindId::Planes},
                     [](auto& c) {
                         c.depth = 3;
                         c.lowBits = true;
                     }),
         256, 3, "p_preview.png"},
        {"Interleaved", withPreview({OutputKindId::Planes}, [](auto& c) { c.interleaved = true; }), 32, 8,
         "p_preview.png"},
        {"Sprites32Attached",
         withPreview({OutputKindId::Sprites},
                     [](auto& c) {
                         c.depth = 4;
                         c.attached = true;
                         c.spriteWidth = 32;
                         c.at = cli::SpritePosition{5, 7};
                     }),
         16, 8, "p_preview.png"},
        {"Chunky2LowBits",
         withPreview({OutputKindId::Chunky},
                     [](auto& c) {
                         c.depth = 2;
                         c.lowBits = true;
                     }),
         256, 2, "p_preview.png"},
        {"TileMapWithFlips",
         withPreview({OutputKindId::TileMap},
                     [](auto& c) {
                         c.tileSide = 16;
                         c.flips = true;
                     }),
         256, 8, "p_preview.png"},
        {"Tiles8", withPreview({OutputKindId::Tiles}, [](auto& c) { c.tileSide = 8; }), 256, 8, "p_preview.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The flips case needs tiles that recur mirrored, so that its preview comes out right only
        // if the flip bits in the map are followed. The other cases use the irregular pixels.
        const Bytes pixels =
            c.name == std::string("TileMapWithFlips") ? RepeatingTiles(64, 32, 16, 3) : Pixels(64, 32, c.colours);
        const Converted converted = Convert(pixels, 64, 32, c.choice, palette);
        ASSERT_EQ(converted.fault, "");
        ExpectPreview(converted.files.at(c.preview), pixels, [&](int index) {
            // The remainder keeps the low bits, as the output does: with 3 bits kept, index 13
            // shows as 5. Entry 5 is (208, 250, 35), and cut to 4 bits it appears as (221, 255,
            // 34).
            const reference::Colour colour = palette[static_cast<std::size_t>(index % (1 << c.keptBits))];
            // The 12-bit palette file: each component's top nibble n, shown as n x 17.
            return std::array<int, 3>{colour.r / 16 * 17, colour.g / 16 * 17, colour.b / 16 * 17};
        });
    }
}

TEST(Previews, TheMaskShowsAsTheMaskAndThePaletteAsItsFileHoldsIt) {
    const std::vector<reference::Colour> palette = HandPalette(256);
    const Bytes pixels = Pixels(32, 8, 4);
    const Converted converted = Convert(pixels, 32, 8,
                                        Choose({OutputKindId::Planes, OutputKindId::Mask},
                                               [](auto& c) {
                                                   c.interleaved = true;
                                                   c.mask = cli::MaskForm::Inverted;
                                                   c.preview = true;
                                                   // Three colours are written while the picture uses
                                                   // four indexes, so the preview has to deal with an
                                                   // index that the palette file does not cover.
                                                   c.palette = {cli::PaletteForm::CopperAga, 3, false};
                                               }),
                                        palette);
    ASSERT_EQ(converted.fault, "");
    // The mask gets a preview of its own beside that of the picture, while the palette gets none.
    EXPECT_EQ(NamesOf(converted.files),
              (std::vector<std::string>{"p_bitplanes.bin", "p_copper_aga_palette.bin", "p_mask.bin",
                                        "p_mask_preview.png", "p_preview.png"}));
    ExpectPreview(converted.files.at("p_mask_preview.png"), pixels, [](int index) {
        // The mask is inverted, so background pixels have their bits set and show white. Without
        // the inversion the two colours would change places.
        return index == 0 ? std::array<int, 3>{255, 255, 255} : std::array<int, 3>{0, 0, 0};
    });
    // Copper AGA holds the full 24 bits of its 3 colours; index 3 is past the count and black.
    ExpectPreview(converted.files.at("p_preview.png"), pixels, [&](int index) {
        const reference::Colour colour = index < 3 ? palette[static_cast<std::size_t>(index)] : reference::Colour{};
        return std::array<int, 3>{colour.r, colour.g, colour.b};
    });
}

// --- the interop data --------------------------------------------------------

std::string Interop(const std::string& name) { return std::string(BMPCONV_INTEROP_DIR) + "/" + name; }

// The interop planes row by row: for each row, that row of every plane.
Bytes InterleavedFromPlanes(const Bytes& planes, std::size_t rowBytes, std::size_t rows, std::size_t depth) {
    Bytes out;
    for (std::size_t y = 0; y < rows; ++y) {
        for (std::size_t p = 0; p < depth; ++p) {
            // The source holds whole planes one after the other, so row y of plane p starts after
            // p * rows + y rows. With 40 bytes a row and 256 rows, row 2 of plane 1 starts at 258
            // * 40 = 10320.
            const auto from = planes.begin() + static_cast<std::ptrdiff_t>((p * rows + y) * rowBytes);
            out.insert(out.end(), from, from + static_cast<std::ptrdiff_t>(rowBytes));
        }
    }
    return out;
}

// The mask the interop planes imply: a pixel is 0 exactly when no plane has its bit.
Bytes MaskFromPlanes(const Bytes& planes, std::size_t planeBytes, std::size_t rowBytes, std::size_t depth,
                     std::size_t repeats) {
    Bytes out;
    // Goes through one plane row by row, at being the row's offset within a plane. The same offset
    // in each plane holds the bits of the same pixels.
    for (std::size_t at = 0; at < planeBytes; at += rowBytes) {
        Bytes row(rowBytes, 0);
        for (std::size_t p = 0; p < depth; ++p) {
            // The planes are combined with OR: a pixel of index 4 has its bit in the third plane
            // alone and still belongs to the mask.
            for (std::size_t g = 0; g < rowBytes; ++g)
                row[g] = static_cast<std::uint8_t>(row[g] | planes[p * planeBytes + at + g]);
        }
        // The finished row is written once for a separate mask, or once per plane to match
        // interleaved planes.
        for (std::size_t r = 0; r < repeats; ++r) out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

TEST(Interop, PlanesAndMasksInterleavedOrNotAtTheDepthThePictureNeeds) {
    // A row of 320 pixels is 40 bytes, so a plane is 10240 bytes and the raw file for depth 8 has
    // 81920.
    constexpr std::size_t kRowBytes = 320 / 8, kRows = 256;
    for (std::size_t depth = 1; depth <= 8; ++depth) {
        const std::string name = "random" + std::to_string(depth);
        SCOPED_TRACE(name);
        const Bytes raw = ReadFileBytes(Interop(name + ".raw"));
        for (const bool interleaved : {false, true}) {
            // Starts from the bytes of a bitmap file, so reading it is part of the test, unlike in
            // those built on PictureOf. No depth is given: randomN must use an index that needs N
            // bits, or the planes would be fewer than in the raw file.
            const cli::FileOutcome outcome = cli::ConvertSource(
                ToBuffer(ReadFileBytes(Interop(name + ".bmp"))), name,
                Choose({OutputKindId::Planes, OutputKindId::Mask}, [&](auto& c) { c.interleaved = interleaved; }));
            ASSERT_TRUE(outcome.Converted()) << outcome.fault;
            // The checks below go by position, planes first and mask second, so the order of the
            // outputs is part of what is tested. This assertion stops the test before a missing
            // entry is read.
            ASSERT_GE(outcome.outputs.size(), 2U);
            EXPECT_EQ(ToBytes(outcome.outputs[0].data.Produced()),
                      interleaved ? InterleavedFromPlanes(raw, kRowBytes, kRows, depth) : raw);
            EXPECT_EQ(outcome.outputs[1].name, name + "_mask.bin");
            // The expected mask is worked out from the raw planes and not from the model, which
            // makes it a second, independent check of the mask.
            EXPECT_EQ(ToBytes(outcome.outputs[1].data.Produced()),
                      MaskFromPlanes(raw, kRowBytes * kRows, kRowBytes, depth, interleaved ? depth : 1));
        }
    }
}

}  // namespace
}  // namespace bmpconv::testing
