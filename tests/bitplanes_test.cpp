/*
 * Checks the step that turns colour indexes into bitplanes, the rules on width and plane count
 * that guard it, and the whole planar conversion. The small tests call the planeconv functions
 * directly with hand-worked values. The question test and the Interop test go through a
 * ScriptedPlatform, which supplies the answers in order and records the dialogs; the Interop test
 * also keeps the converted files there and compares them with stored reference planes.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/source_bitmap.h"
#include "planeconv/bitplanes.h"
#include "planeconv/profile.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/scripted_platform.h"

namespace bmpconv::testing {
namespace {

using planeconv::EncodeBitplanes;

// The destination buffer has width x height bytes whatever the plane count, while Produced()
// covers the part that was filled, which is what the tests compare. It is copied because the view
// must not outlive the data.
Bytes Encoded(const std::vector<std::uint8_t>& work, std::int32_t width, std::int32_t height,
              int planes) {
    const std::optional<ConvertedData> data = EncodeBitplanes(work, width, height, planes);
    if (!data) {
        ADD_FAILURE() << "no destination buffer";
        return {};
    }
    EXPECT_EQ(data->buffer.size(), static_cast<std::size_t>(PixelCount(width, height)));
    const ByteView produced = data->Produced();
    return Bytes(produced.begin(), produced.end());
}

TEST(EncodeBitplanes, WorkedExamples) {
    // Two rows of eight pixels. Bit 0 of the indexes 0 to 7 reads 01010101, which is 0x55, and of
    // the second row 10000001, or 0x81. Bit 1 gives 0x33 and 0x80. Both rows of plane 0 come
    // before plane 1.
    EXPECT_EQ(Encoded({0, 1, 2, 3, 4, 5, 6, 7, 255, 0, 0, 0, 0, 0, 0, 1}, 8, 2, 2),
              (Bytes{0x55, 0x81, 0x33, 0x80}));
    std::vector<std::uint8_t> ramp(16);
    for (std::size_t i = 0; i < ramp.size(); ++i) {
        ramp[i] = static_cast<std::uint8_t>(i);
    }
    EXPECT_EQ(Encoded(ramp, 16, 1, 4), (Bytes{0x55, 0x55, 0x33, 0x33, 0x0F, 0x0F, 0x00, 0xFF}));
}

TEST(EncodeBitplanes, SizesAndLostUpperBits) {
    EXPECT_EQ(Encoded({1, 0, 0, 0, 0, 0, 0, 0}, 8, 1, 1), Bytes{0x80});
    // Eight planes fill the whole destination buffer.
    std::vector<std::uint8_t> work(24 * 3, 0xA5);
    EXPECT_EQ(Encoded(work, 24, 3, 8).size(), work.size());
    // With two planes index 255 sets both planes' bit and index 4 neither.
    EXPECT_EQ(Encoded({255, 4, 4, 4, 4, 4, 4, 4}, 8, 1, 2), (Bytes{0x80, 0x80}));
}

TEST(EncodeBitplanes, NoRowsForNegativeSizes) {
    const std::vector<std::uint8_t> work(64, 0xFF);
    // -8 x -8 is 64, so a buffer is made, but a negative height has no rows to encode and nothing
    // is produced.
    EXPECT_TRUE(Encoded(work, -8, -8, 8).empty());
}

TEST(EncodeBitplanes, NoDestinationBufferForEmptySizes) {
    // The products are 0 and -8, and neither gives a buffer.
    EXPECT_FALSE(EncodeBitplanes({}, 0, 8, 1));
    EXPECT_FALSE(EncodeBitplanes({}, 8, -1, 1));
}

TEST(WidthRule, MultiplesOfEightPassWhateverTheHeight) {
    for (const std::int32_t width : {0, 8, 320, -8, -64, 40000}) {
        EXPECT_FALSE(planeconv::CheckWidthRule(width, 1)) << width;
    }
    for (const std::int32_t width : {1, 4, 12, -12, 7, 2147483647}) {
        EXPECT_EQ(planeconv::CheckWidthRule(width, 8), planeconv::kWidthFault) << width;
    }
    EXPECT_FALSE(planeconv::CheckWidthRule(8, 3));
}

TEST(PlaneCountAnswer, ValueOfTheText) {
    struct Case {
        const char* answer;
        int value;
    };
    // Leading spaces are skipped but a tab ends the reading, as does the first character that is
    // no digit. Values too large stop at 2147483647 or its negative.
    const Case cases[] = {
        {"3", 3},   {"   3", 3},      {"3abc", 3},    {"+2", 2},  {"-3", -3},   {"\t3", 0},
        {"", 0},    {"abc", 0},       {"84", 84},     {"08", 8},  {" +7 ", 7},  {"- 5", 0},
        {"99999999999999999999", 2147483647},         {"-99999999999999", -2147483647},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(planeconv::ReadAnswerValue(c.answer), c.value) << '"' << c.answer << '"';
    }
}

TEST(PlaneCountQuestion, AskedAgainUntilOneToEight) {
    ScriptedPlatform platform;
    // 4294967297 is 2^32 + 1 and would pass as 1 if it wrapped. Eight answers are refused, the
    // ninth is taken, and the last is never asked for.
    platform.answers = {"0", "9", "-1", "", "abc", "\t3", "84", "4294967297", "5", "unused"};
    EXPECT_EQ(planeconv::AskPlaneCount(platform), 5);
    ASSERT_EQ(platform.calls.size(), 9U);
    for (const DialogCall& call : platform.calls) {
        EXPECT_EQ(call.kind, DialogKind::Text);
        EXPECT_EQ(call.title, "BMP to raw planar conversion");
        EXPECT_EQ(call.text, "Enter number of bitplanes required (1 to 8)");
        EXPECT_EQ(call.defaultValue, "8");
    }
    EXPECT_EQ(platform.CountOf(DialogKind::Message), 0U);
}

// Reference data made by an independent planar converter.
TEST(Interop, RandomPicturesMatchTheReferencePlanes) {
    for (int planes = 1; planes <= 8; ++planes) {
        SCOPED_TRACE(planes);
        const std::string stem = std::string(BMPCONV_INTEROP_DIR) + "/random" + std::to_string(planes);
        ScriptedPlatform platform;
        platform.files["/in/random.bmp"] = ReadFileBytes(stem + ".bmp");
        ASSERT_FALSE(platform.files["/in/random.bmp"].empty());
        platform.answers = {"/in/random.bmp", std::to_string(planes), "/out/planes.bin", "12", "/out/p.bin"};
        ConvertOneFile(planeconv::Profile(), platform);
        const Bytes expected = ReadFileBytes(stem + ".raw");
        // 320 x 256 pixels make 10240 bytes a plane.
        ASSERT_EQ(expected.size(), 320U * 256 / 8 * static_cast<unsigned>(planes));
        EXPECT_TRUE(platform.files.at("/out/planes.bin") == expected);
        EXPECT_EQ(platform.LastCall().text, "Done!\r");
    }
}

}  // namespace
}  // namespace bmpconv::testing
