#include <gtest/gtest.h>

#include "core/messages.h"
#include "core/source_bitmap.h"
#include "tests/support/bitmap_builder.h"

namespace bmpconv::testing {
namespace {

SourceImage Checked(Bytes bytes, Fault expectedFault = std::nullopt) {
    SourceImage image;
    image.fileBytes = ToBuffer(bytes);
    EXPECT_EQ(CheckSourceImage(image), expectedFault);
    return image;
}

TEST(CheckSourceImage, TakesHeaderValues) {
    const SourceImage image = Checked(BuildBitmap(BitmapSpec{.width = 40000, .height = 16}));
    EXPECT_EQ(image.width, 40000);
    EXPECT_EQ(image.height, 16);
    EXPECT_EQ(image.pixelDataOffset, 1078U);
}

TEST(CheckSourceImage, FirstFailingTestWins) {
    struct Case {
        const char* name;
        std::uint16_t signature, bitCount;
        std::uint32_t compression;
        std::string_view fault;
    };
    const Case cases[] = {
        {"signature", 0x4D42 ^ 0x0101, 24, 1, messages::kNotBmp},
        {"MB swapped", 0x424D, 8, 0, messages::kNotBmp},
        {"4 bit", 0x4D42, 4, 0, messages::kNot256Colours},
        {"24 bit and compressed", 0x4D42, 24, 1, messages::kNot256Colours},
        {"RLE8", 0x4D42, 8, 1, messages::kCompressed},
        {"bitfields", 0x4D42, 8, 3, messages::kCompressed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = BuildBitmap(BitmapSpec{});
        PutU16(bytes, 0, c.signature);
        PutU16(bytes, 28, c.bitCount);
        PutU32(bytes, 30, c.compression);
        Checked(bytes, c.fault);
    }
}

TEST(CheckSourceImage, ShortFilesReadZerosPastTheEnd) {
    Checked(Bytes{'B'}, messages::kNotBmp);
    Checked(Bytes{'B', 'M'}, messages::kNot256Colours);
    // Cut inside the bit count: its missing high byte reads as 0, so 8 bits
    // pass; the header then promises rows the file does not hold.
    Bytes header = BuildBitmap(BitmapSpec{});
    header.resize(29);
    Checked(header, messages::kPixelDataPastEnd);
    // Cut inside the compression field: the missing bytes read as 0.
    Bytes compressed = BuildBitmap(BitmapSpec{.compression = 0x01000000});
    compressed.resize(33);
    Checked(compressed, messages::kPixelDataPastEnd);
}

TEST(CheckSourceImage, PixelRowsMustLieInsideTheFile) {
    const Bytes whole = BuildBitmap(BitmapSpec{.width = 16, .height = 4});
    Checked(whole);
    Bytes cut = whole;
    cut.pop_back();
    Checked(cut, messages::kPixelDataPastEnd);
    Bytes wrapping = whole;
    PutU32(wrapping, 10, 0xFFFFFFF0U);  // offset + size wraps in 32 bits
    Checked(wrapping, messages::kPixelDataPastEnd);
    Bytes huge = whole;
    PutU32(huge, 18, 0x7FFFFFF8U);
    PutU32(huge, 22, 0x7FFFFFFFU);  // width x height beyond 2^61
    Checked(huge, messages::kPixelDataPastEnd);
    // Zero and negative sizes keep their own road: no rows are read.
    Bytes zero = whole;
    PutU32(zero, 22, 0);
    Checked(zero);
}

TEST(MakeWorkBuffer, FlipsRowsTopFirst) {
    // Width 8, two rows: file bytes P..P+7 are the bottom row.
    Bytes bytes = BuildBitmap(BitmapSpec{.width = 8, .height = 2, .topDownPixels = {10, 11, 12, 13, 14, 15, 16, 17,
                                                                                     20, 21, 22, 23, 24, 25, 26, 27}});
    ASSERT_EQ(bytes[1078], 20);  // stored bottom row first
    const std::optional<WorkBuffer> work = MakeWorkBuffer(Checked(bytes));
    ASSERT_TRUE(work);
    EXPECT_EQ(ToBytes(*work), (Bytes{10, 11, 12, 13, 14, 15, 16, 17, 20, 21, 22, 23, 24, 25, 26, 27}));
}

TEST(MakeWorkBuffer, RowsFoundThroughThePixelDataOffset) {
    // A 124-byte info header and a gap after the table: the rows are found
    // at the pixel-data offset, not at 1078.
    const BitmapSpec spec{.width = 16, .height = 3, .infoHeaderSize = 124, .gapBeforePixels = 70};
    const Bytes bytes = BuildBitmap(spec);
    const SourceImage image = Checked(bytes);
    EXPECT_EQ(image.pixelDataOffset, 14U + 124 + 1024 + 70);
    const std::optional<WorkBuffer> work = MakeWorkBuffer(image);
    ASSERT_TRUE(work);
    EXPECT_EQ(ToBytes(*work), TopDownPixelsOf(spec));
}

TEST(MakeWorkBuffer, RefusedSizes) {
    struct Case {
        std::int32_t width, height;
    };
    for (const Case c : {Case{0, 8}, Case{8, 0}, Case{8, -8}, Case{-8, 8}, Case{-8, -1024}}) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        EXPECT_FALSE(MakeWorkBuffer(Checked(BuildBitmap(BitmapSpec{.width = c.width, .height = c.height}))));
    }
}

TEST(MakeWorkBuffer, BothNegativeGivesAnUntouchedBuffer) {
    Bytes bytes = BuildBitmap(BitmapSpec{.width = -16, .height = -16});
    bytes.resize(bytes.size() + 256, 0xEE);
    const std::optional<WorkBuffer> work = MakeWorkBuffer(Checked(bytes));
    ASSERT_TRUE(work);
    EXPECT_EQ(ToBytes(*work), Bytes(256, 0));
}

}  // namespace
}  // namespace bmpconv::testing
