/*
 * Checks that a picture is cut into 16 by 16 tiles, taken left to right and then top to bottom,
 * with the rows of a tile stored one after another. The SequenceTiles tests feed it buffers whose
 * bytes encode their own index, so an output byte tells where it was read from. The last test
 * drives a whole conversion through ScriptedPlatform and compares the tile file with the source
 * bitmap by a separately computed mapping.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <string>

#include "core/source_bitmap.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/scripted_platform.h"
#include "tileconv/profile.h"
#include "tileconv/tiles.h"

namespace bmpconv::testing {
namespace {

using tileconv::SequenceTiles;

// A work buffer where every byte names its own index (mod 256), and a second
// one holding index / 256, so that a pair pins down the index read.
struct IndexedPicture {
    // One byte cannot hold an index above 255, so a picture can be converted once from each
    // buffer: index 495 is 239 in low and 1 in high.
    std::vector<std::uint8_t> low, high;
    IndexedPicture(std::int32_t width, std::int32_t height)
        : low(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)), high(low.size()) {
        for (std::size_t i = 0; i < low.size(); ++i) {
            low[i] = static_cast<std::uint8_t>(i);
            high[i] = static_cast<std::uint8_t>(i >> 8);
        }
    }
};

Bytes Tiles(const std::vector<std::uint8_t>& work, std::int32_t width, std::int32_t height) {
    const std::optional<ConvertedData> data = SequenceTiles(work, width, height, 0);
    if (!data) {
        ADD_FAILURE() << "no destination buffer";
        return {};
    }
    // Copied out because the result object, and its buffer with it, ends with this function.
    const ByteView produced = data->Produced();
    return Bytes(produced.begin(), produced.end());
}

TEST(SequenceTiles, WorkedExampleThirtyTwoSquare) {
    const IndexedPicture picture(32, 32);
    const Bytes low = Tiles(picture.low, 32, 32);
    const Bytes high = Tiles(picture.high, 32, 32);
    ASSERT_EQ(low.size(), 1024U);
    // At width 32 there are two tiles across. Offset 784 is 3 * 256 + 16: tile 3 starts at row 16,
    // column 16, and 16 bytes further is its next row, so the index is 17 * 32 + 16 = 560.
    const std::pair<std::size_t, std::size_t> offsetToIndex[] = {
        {0, 0},     {1, 1},     {15, 15},   {16, 32},   {255, 495},          {256, 16},  {271, 31},
        {272, 48},  {511, 511}, {512, 512}, {767, 31 * 32 + 15}, {768, 528}, {784, 560}, {1023, 1023},
    };
    for (const auto& [offset, index] : offsetToIndex) {
        EXPECT_EQ(low[offset] | (high[offset] << 8), index) << "file offset " << offset;
    }
}

TEST(SequenceTiles, SingleTileAndTallStripKeepTheOrder) {
    // With a single tile across, tile rows are picture rows, so the output must equal the input.
    for (const std::int32_t height : {16, 16 * 5}) {
        const IndexedPicture picture(16, height);
        EXPECT_EQ(Tiles(picture.low, 16, height), Bytes(picture.low.begin(), picture.low.end())) << height;
    }
}

TEST(SequenceTiles, WideStripTakesColumnsPerTile) {
    const IndexedPicture picture(16 * 3, 16);
    const Bytes tiles = Tiles(picture.low, 48, 16);
    ASSERT_EQ(tiles.size(), 768U);
    EXPECT_EQ(tiles[16], 48U) << "offset 16 is row 1, column 0";
    EXPECT_EQ(tiles[256], 16U) << "tile 1 starts at column 16";
    // The last byte of tile 2 comes from row 15, column 47: index 767, which is 255 in a byte.
    EXPECT_EQ(tiles[512 + 255], static_cast<std::uint8_t>(15 * 48 + 47));
}

TEST(SequenceTiles, NegativeSizesProduceNothing) {
    const std::vector<std::uint8_t> work(256, 7);
    // Two negative sizes multiply to 256, so a buffer of that size is expected with no bytes
    // produced in it. A product of zero, or a negative one such as 16 * -32, must give no result
    // at all.
    const std::optional<ConvertedData> data = SequenceTiles(work, -16, -16, 0);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->length, 0U);
    EXPECT_EQ(data->buffer.size(), 256U);
    EXPECT_FALSE(SequenceTiles({}, 0, 16, 0));
    EXPECT_FALSE(SequenceTiles({}, 16, -32, 0));
}

TEST(TileGrid, MultiplesOfSixteenInBothDirections) {
    // Zero and negative multiples of 16 pass too; passing means that no fault is returned.
    const std::pair<std::int32_t, std::int32_t> passing[] = {{16, 16}, {0, 0}, {-32, 16}, {16, -32}, {320, 256}, {40000, 16}};
    for (const auto& [w, h] : passing) {
        EXPECT_FALSE(tileconv::CheckTileGrid(w, h)) << w << " x " << h;
    }
    const std::pair<std::int32_t, std::int32_t> failing[] = {{24, 16}, {16, 8}, {16, -20}, {8, 8}, {-20, 16}, {17, 0}};
    for (const auto& [w, h] : failing) {
        EXPECT_EQ(tileconv::CheckTileGrid(w, h), tileconv::kTileGridFault) << w << " x " << h;
    }
}

// The reference pictures as tiles, against the byte mapping of the tile
// file worked out here from the picture's own rows.
TEST(Interop, ReferencePicturesAsTiles) {
    for (int depth = 1; depth <= 8; depth += 7) {
        const std::string path = std::string(BMPCONV_INTEROP_DIR) + "/random" + std::to_string(depth) + ".bmp";
        const Bytes source = ReadFileBytes(path);
        // The pixels, one byte each, start after 1078 bytes; the mapping below relies on this.
        ASSERT_EQ(source.size(), 1078U + 320 * 256) << path;
        ScriptedPlatform platform;
        platform.files["/in/r.bmp"] = source;
        // Consumed in this order; one more question would throw ScriptExhausted and fail the test.
        platform.answers = {"/in/r.bmp", "/out/tiles.bin", "24", "/out/p.bin"};
        ConvertOneFile(tileconv::Profile(), platform);
        const Bytes& tiles = platform.files.at("/out/tiles.bin");
        ASSERT_EQ(tiles.size(), 320U * 256);
        constexpr std::size_t kWidth = 320, kHeight = 256, kAcross = kWidth / 16;
        std::size_t mismatches = 0;
        for (std::size_t n = 0; n < tiles.size(); ++n) {
            const std::size_t t = n / 256, k = n % 256;
            const std::size_t row = (t / kAcross) * 16 + k / 16;   // picture row, from the top
            const std::size_t column = (t % kAcross) * 16 + k % 16;
            // The file stores its rows bottom up. For n = 5140, t and k are both 20, which gives
            // row 17, column 4 and offset 1078 + 238 * 320 + 4 = 77242.
            const std::size_t fileOffset = 1078 + (kHeight - 1 - row) * kWidth + column;
            mismatches += tiles[n] != source[fileOffset] ? 1 : 0;
        }
        EXPECT_EQ(mismatches, 0U) << path;
        EXPECT_EQ(platform.files.at("/out/p.bin").size(), 768U);
    }
}

}  // namespace
}  // namespace bmpconv::testing
