// Whole runs of both programs through the scripted platform: the order of
// dialogs, every fault message with its title, and what is (not) asked or
// written after it.
#include <gtest/gtest.h>

#include "core/messages.h"
#include "planeconv/profile.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/program_profiles.h"
#include "tests/support/scripted_platform.h"
#include "tileconv/profile.h"

namespace bmpconv::testing {
namespace {

// The base name "ship" is what the proposed output names in these runs start with.
const std::string kSource = "/pics/ship.bmp";

// Runs one conversion of `source` (stored at kSource) with the answers given.
ScriptedPlatform Convert(const ConverterProfile& profile, const Bytes& source,
                         std::deque<std::string> answers) {
    // Returned by value after the run, so a test can look at the dialogs shown, the files left and
    // the answers not used.
    ScriptedPlatform platform;
    platform.files[kSource] = source;
    platform.answers = std::move(answers);
    ConvertOneFile(profile, platform);
    return platform;
}

// Takes the bytes by value, so the caller's picture stays as it was and several changes can be
// nested in one expression.
Bytes WithU16(Bytes bytes, std::size_t offset, std::uint16_t value) {
    PutU16(bytes, offset, value);
    return bytes;
}

Bytes WithU32(Bytes bytes, std::size_t offset, std::uint32_t value) {
    PutU32(bytes, offset, value);
    return bytes;
}

TEST(PlaneconvRun, FullRunAsksAndSavesInOrder) {
    const BitmapSpec spec{.width = 16, .height = 2};
    // The palette answer is left empty on purpose: the dialog proposes 12, but the run must go on
    // with 24 bits. Messages take no answer, so seven dialogs need only five.
    ScriptedPlatform run = Convert(planeconv::Profile(), BuildBitmap(spec),
                                   {kSource, "5", "/out/planes.bin", "", "/out/palette.bin"});
    // Stops here on a wrong count, since the checks below index into calls directly.
    ASSERT_EQ(run.calls.size(), 7U);
    const auto expect = [&](std::size_t i, DialogKind kind, const std::string& title,
                            const std::string& text, const std::string& defaultValue) {
        SCOPED_TRACE(i);
        EXPECT_EQ(run.calls[i].kind, kind);
        EXPECT_EQ(run.calls[i].title, title);
        EXPECT_EQ(run.calls[i].text, text);
        EXPECT_EQ(run.calls[i].defaultValue, defaultValue);
    };
    expect(0, DialogKind::Message, "Quindle's Utils..",
           "This util generates raw planar format bitplanes from a 256 colour Windows .BMP File\r", "");
    expect(1, DialogKind::OpenFile, "Select a file", "", "");
    EXPECT_EQ(run.calls[1].pattern, "BMP files (.bmp)|*.bmp|All Files(*.*)|*.*");
    expect(2, DialogKind::Text, "BMP to raw planar conversion",
           "Enter number of bitplanes required (1 to 8)", "8");
    expect(3, DialogKind::SaveFile, "Save Bitplane Data As..", "", "ship_bitplanes.bin");
    EXPECT_EQ(run.calls[3].pattern, "Binary (.bin)|*.bin|All files (*.*)|*.*");
    expect(4, DialogKind::Text, "BMP to raw planar conversion",
           "12 bit ($0R,$GB..) or 24 bit ($RR,$GG,$BB..) palette", "12");
    expect(5, DialogKind::SaveFile, "Save Palette Data As..", "", "ship_24bit_palette.bin");
    EXPECT_EQ(run.calls[5].pattern, "Binary (.bin)|*.bin|All files (*.*)|*.*");
    expect(6, DialogKind::Message, "Quindle's Utils..", "Done!\r", "");
    for (const DialogCall& call : run.calls) {
        EXPECT_EQ(call.patternPosition, 0);
    }
    // Five planes of 2 rows, each row 16 / 8 = 2 bytes: 20 bytes.
    EXPECT_EQ(run.files.at("/out/planes.bin").size(), 5U * 2 * 16 / 8);
    EXPECT_EQ(run.files.at("/out/palette.bin").size(), 768U);
}

TEST(PlaneconvRun, DefaultAnswersGiveEightPlanesAndTwelveBits) {
    const BitmapSpec spec{.width = 8, .height = 2};
    // The 8 and the 12 are what the dialogs propose, given here as typed text because an empty
    // palette answer would mean 24 bits.
    ScriptedPlatform run = Convert(planeconv::Profile(), BuildBitmap(spec),
                                   {kSource, "8", "/out/d.bin", "12", "/out/p.bin"});
    // Eight planes of 2 rows at 1 byte a row.
    EXPECT_EQ(run.files.at("/out/d.bin").size(), 16U);
    EXPECT_EQ(run.files.at("/out/p.bin").size(), 512U);
    EXPECT_EQ(run.calls[5].defaultValue, "ship_12bit_palette.bin");
    EXPECT_EQ(run.LastCall().text, "Done!\r");
}

TEST(TileconvRun, FullRunAsksNothingBeforeTheWorkBuffer) {
    const BitmapSpec spec{.width = 32, .height = 16};
    ScriptedPlatform run = Convert(tileconv::Profile(), BuildBitmap(spec),
                                   {kSource, "/out/tiles.bin", "12", "/out/palette.bin"});
    // One dialog fewer than the plane program, so the data file is asked for at index 2 and the
    // palette question comes at index 3.
    ASSERT_EQ(run.calls.size(), 6U);
    EXPECT_EQ(run.calls[0].text,
              "Converts 256 Colour Windows .BMP File to linear sequence of 16x16 pixel tiles\r");
    EXPECT_EQ(run.calls[2].kind, DialogKind::SaveFile);
    EXPECT_EQ(run.calls[2].title, "Save Tile Data As..");
    EXPECT_EQ(run.calls[2].defaultValue, "ship_tiles.bin");
    EXPECT_EQ(run.calls[3].kind, DialogKind::Text);
    EXPECT_EQ(run.calls[3].title, "BMP converter");
    EXPECT_EQ(run.calls[4].defaultValue, "ship_12bit_palette.bin");
    EXPECT_EQ(run.LastCall().title, "Quindle's Utils..");
    EXPECT_EQ(run.LastCall().text, "Done!\r");
    // 32 x 16 pixels at one byte each: two tiles of 256 bytes.
    EXPECT_EQ(run.files.at("/out/tiles.bin").size(), 512U);
    EXPECT_EQ(run.files.at("/out/palette.bin").size(), 512U);
}

// A run that ends in a fault: the message, its title, how many questions
// came before it, and that nothing was written.
struct FaultCase {
    const char* name;
    Program program;
    Bytes source;
    std::deque<std::string> answers;
    std::string title;
    std::string text;
    // Counts Text dialogs only, not the file dialogs. It is 1 where the plane program got as far
    // as its bitplane question, else 0.
    std::size_t questionsAsked;
};

// Only the sizes may be bad: zero and negative ones go into the header as given, and the rest of
// the file is sound.
Bytes Valid(std::int32_t width, std::int32_t height) {
    return BuildBitmap(BitmapSpec{.width = width, .height = height});
}

// Together the cases pin down the order of the checks. Picture faults come before the bitplane
// question and work buffer faults after it, which questionsAsked shows. The case that is both
// 24-bit and compressed must report the depth, so depth is checked before compression.
std::vector<FaultCase> FaultCases() {
    // The smallest sizes each program is given here to work from: a width that is a multiple of 8,
    // and one whole 16x16 tile. A case made from them changes only the fields it names.
    const Bytes plane = Valid(8, 2);
    const Bytes tile = Valid(16, 16);
    // The title of the picture faults in both programs. Other faults have titles of their own,
    // some differing only in a capital letter, so the strings in the table must stay exact.
    const std::string sprite = "BMP sprite converter";
    constexpr Program planes = Program::Planes, tiles = Program::Tiles;
    // The offsets patched below are header fields: 0 signature, 10 start of the pixel data, 22
    // height, 28 bits per pixel, 30 compression. The signature word is 0x4D42 for a file starting
    // with BM, so 0x424D is the same letters swapped and is refused. Negative sizes can pass the
    // size rule: -20 is no multiple of 16 and fails there, while -32 is one and fails only at the
    // work buffer, as 16 x -32 is below zero.
    std::vector<FaultCase> cases = {
        {"PlaneCancelledSource", planes, plane, {""}, "BMP to Charset converter", "No Source File Selected\r", 0},
        {"TileCancelledSource", tiles, tile, {""}, "BMP converter", "No Source File Selected\r", 0},
        {"PlaneMissingSource", planes, plane, {"/pics/none.bmp"}, "BMP to Charset converter", "No Source File Selected\r", 0},
        {"PlaneEmptyFile", planes, {}, {kSource}, "BMP converter", "File error\r", 0},
        {"TileEmptyFile", tiles, {}, {kSource}, "BMP converter", "File error\r", 0},
        {"PlaneNotBmp", planes, WithU16(plane, 0, 0x4D43), {kSource}, sprite, "Error! Not a .BMP format file\r", 0},
        {"TileNotBmp", tiles, WithU16(tile, 0, 0x424D), {kSource}, sprite, "Error! Not a .BMP format file\r", 0},
        {"PlaneFourBit", planes, WithU16(plane, 28, 4), {kSource}, sprite, "Error! Must be 256 colour pic!\r", 0},
        {"TileTwentyFourBitAndCompressed", tiles, WithU32(WithU16(tile, 28, 24), 30, 1), {kSource}, sprite,
         "Error! Must be 256 colour pic!\r", 0},
        {"PlaneCompressed", planes, WithU32(plane, 30, 1), {kSource}, sprite, "Error! Pic must have no compression!\r", 0},
        {"TileCompressed", tiles, WithU32(tile, 30, 2), {kSource}, sprite, "Error! Pic must have no compression!\r", 0},
        {"PlaneWidth12", planes, Valid(12, 2), {kSource}, sprite, "Error! Image width must be multiples of 8 pixels!\r", 0},
        {"TileWidth24", tiles, Valid(24, 16), {kSource}, sprite, "Error! Image cannot be divided evenly into 16x16 blocks\r", 0},
        {"TileHeight8", tiles, Valid(16, 8), {kSource}, sprite, "Error! Image cannot be divided evenly into 16x16 blocks\r", 0},
        {"TileHeightMinus20", tiles, Valid(16, -20), {kSource}, sprite, "Error! Image cannot be divided evenly into 16x16 blocks\r", 0},
        {"PlaneHeight0AsksFirst", planes, Valid(8, 0), {kSource, "3"}, "BMP to Charset Converter", "Cant create work buffer!\r", 1},
        {"PlaneWidth0AsksFirst", planes, Valid(0, 5), {kSource, "8"}, "BMP to Charset Converter", "Cant create work buffer!\r", 1},
        {"PlaneTopDown", planes, Valid(8, -2), {kSource, "8"}, "BMP to Charset Converter", "Cant create work buffer!\r", 1},
        {"TileWidth0", tiles, Valid(0, 16), {kSource}, "BMP Converter", "Cant create work buffer!\r", 0},
        {"TileHeightMinus32", tiles, Valid(16, -32), {kSource}, "BMP Converter", "Cant create work buffer!\r", 0},
        {"TileWidthMinus32", tiles, Valid(-32, 16), {kSource}, "BMP Converter", "Cant create work buffer!\r", 0},
        // Both negative: a positive size, but more than the file could hold.
        {"PlaneBothNegativeBeyondFile", planes, Valid(-8, -4096), {kSource, "8"}, "BMP to Charset Converter",
         "Cant create work buffer!\r", 1},
        {"TileBothNegativeBeyondFile", tiles, Valid(-1024, -1024), {kSource}, "BMP Converter", "Cant create work buffer!\r", 0},
        {"PlaneRowsPastEnd", planes, WithU32(plane, 22, 3), {kSource}, sprite,
         "Error! Pixel data runs past the end of the file!\r", 0},
        {"TileOffsetPastEnd", tiles, WithU32(tile, 10, 0xFFFFFF00U), {kSource}, sprite,
         "Error! Pixel data runs past the end of the file!\r", 0},
        {"PlaneDataSaveCancelled", planes, plane, {kSource, "8", ""}, "BMP converter", "Can't create file\r", 1},
        {"TileDataSaveCancelled", tiles, tile, {kSource, ""}, "BMP converter", "Can't create file\r", 0},
    };
    return cases;
}

// GoogleTest finds this by the argument's namespace and prints the case's name in a failure, where
// it would otherwise dump the struct's raw bytes.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class FaultRun : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultRun, ShowsOneMessageAndEnds) {
    const FaultCase& c = GetParam();
    ScriptedPlatform run = Convert(ProfileOf(c.program), c.source, c.answers);
    // A third message would be a second fault or the closing one, so this also shows that the run
    // did not go on to finish.
    ASSERT_EQ(run.Messages().size(), 2U) << "the greeting and exactly one fault";
    EXPECT_EQ(run.LastCall().kind, DialogKind::Message) << "nothing is asked after a fault";
    EXPECT_EQ(run.LastCall().title, c.title);
    EXPECT_EQ(run.LastCall().text, c.text);
    EXPECT_EQ(run.CountOf(DialogKind::Text), c.questionsAsked);
    // Stricter than looking for leftover files: no output was even created and then removed.
    EXPECT_TRUE(run.createdOutputs.empty());
    // Answers left over would mean the run ended at an earlier dialog than the case intends,
    // perhaps with the same text.
    EXPECT_TRUE(run.answers.empty()) << "every scripted answer was asked for";
    // The source must be closed again on each of these ways out, also when it was never opened.
    EXPECT_EQ(run.openSourceFiles, 0);
}

// The name becomes part of the test's name, so it has to be unique in the table and made of
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Runs, FaultRun, ::testing::ValuesIn(FaultCases()),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(Run, SourceOfTwoGigabytesIsAFileError) {
    ScriptedPlatform platform;
    platform.files[kSource] = Valid(8, 1);
    // 2147483648, one more than a signed 32-bit length can hold. Only the reported length is
    // changed; the stored picture is small and valid, so nothing else can cause the fault. The
    // 64-bit type keeps the shift from overflowing an int.
    platform.reportedSourceLength = std::uint64_t{1} << 31;
    platform.answers = {kSource};
    ConvertOneFile(planeconv::Profile(), platform);
    EXPECT_EQ(platform.LastCall().title, "BMP converter");
    EXPECT_EQ(platform.LastCall().text, "File error\r");
}

TEST(Run, ShortReadIsAFileError) {
    ScriptedPlatform platform;
    platform.files[kSource] = Valid(16, 16);
    // The length is reported as usual but the read gives less, so the run has to compare what it
    // got with what it asked for.
    platform.shortSourceRead = true;
    platform.answers = {kSource};
    ConvertOneFile(tileconv::Profile(), platform);
    EXPECT_EQ(platform.LastCall().text, "File error\r");
    EXPECT_EQ(platform.Messages().size(), 2U);
}

TEST(Run, FailedDataWriteIsReportedAndRemovesTheFile) {
    ScriptedPlatform platform;
    platform.files[kSource] = Valid(8, 2);
    // Creating this file works and only the write fails, which is why the text differs from the
    // one for a cancelled or refused save. The file just created must then be gone.
    platform.failingWrites = {"/out/d.bin"};
    platform.answers = {kSource, "8", "/out/d.bin"};
    ConvertOneFile(planeconv::Profile(), platform);
    EXPECT_EQ(platform.LastCall().title, "BMP converter");
    EXPECT_EQ(platform.LastCall().text, "Can't write file\r");
    EXPECT_EQ(platform.files.count("/out/d.bin"), 0U);
    // The one Text dialog is the bitplane question.
    EXPECT_EQ(platform.CountOf(DialogKind::Text), 1U) << "no palette question after the fault";
}

TEST(Run, PaletteSaveFaultsKeepTheDataFile) {
    for (const bool cancelled : {true, false}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "write fails");
        ScriptedPlatform platform;
        platform.files[kSource] = Valid(16, 16);
        // Set in both rounds, but it matters only in the second: when the dialog is cancelled,
        // this path is never given.
        platform.failingWrites = {"/out/p.bin"};
        platform.answers = {kSource, "/out/t.bin", "24", cancelled ? "" : "/out/p.bin"};
        ConvertOneFile(tileconv::Profile(), platform);
        EXPECT_EQ(platform.LastCall().title, "BMP converter");
        EXPECT_EQ(platform.LastCall().text, cancelled ? "Can't create file\r" : "Can't write file\r");
        // The tile data, 16 x 16 bytes, was saved before the palette step and is not rolled back
        // when that step fails.
        EXPECT_EQ(platform.files.at("/out/t.bin").size(), 256U);
        EXPECT_EQ(platform.files.count("/out/p.bin"), 0U);
        EXPECT_EQ(platform.Messages().size(), 2U) << "no Done! after the fault";
    }
}

TEST(Run, UncreatableOutputGivesCantCreateFile) {
    ScriptedPlatform platform;
    platform.files[kSource] = Valid(8, 1);
    // Here creating the file fails, so the message is the same as for a cancelled dialog, not the
    // write fault.
    platform.uncreatable = {"/read-only.bin"};
    platform.answers = {kSource, "1", "/read-only.bin"};
    ConvertOneFile(planeconv::Profile(), platform);
    EXPECT_EQ(platform.LastCall().text, "Can't create file\r");
}

// Both sizes negative and small: the work buffer is made, no row is
// converted, the data file is empty and the run still finishes.
TEST(Run, BothSizesNegativeGiveAnEmptyDataFile) {
    struct Case {
        Program program;
        std::int32_t size;  // a negative multiple of the program's size rule
    };
    // -8 x -8 is 64 and -16 x -16 is 256: the products are positive and small enough to get a work
    // buffer, unlike the larger negative pairs among the fault cases.
    for (const Case c : {Case{Program::Planes, -8}, Case{Program::Tiles, -16}}) {
        SCOPED_TRACE(reference::Rules(c.program).name);
        ScriptedPlatform platform;
        platform.files[kSource] = Valid(c.size, c.size);
        // The list holds no bitplane count, though the plane program asks for one, so
        // AnswersThrough has to fit it in for that program.
        platform.answers = AnswersThrough(c.program, {kSource, "/out/d.bin", "12", "/out/p.bin"});
        ConvertOneFile(ProfileOf(c.program), platform);
        EXPECT_EQ(platform.LastCall().text, "Done!\r");
        // at() throws if the file was never made, so this tells an empty file from none. The
        // palette does not depend on the picture's size and is still written whole.
        EXPECT_TRUE(platform.files.at("/out/d.bin").empty());
        EXPECT_EQ(platform.files.at("/out/p.bin").size(), 512U);
    }
}

TEST(Run, ProposedNamesComeFromTheBaseName) {
    struct Case {
        std::string path;
        std::string dataName;
    };
    // The name is cut at the first dot after the last slash: my.logo gives my, a dot in a folder
    // is ignored, and .bmp leaves an empty base.
    const std::vector<Case> cases = {
        {"/pics/my.logo.bmp", "my_bitplanes.bin"},
        {"/pics.old/logo", "logo_bitplanes.bin"},
        {"/pics/.bmp", "_bitplanes.bin"},
        {"relative\\name.bmp", "relative\\name_bitplanes.bin"},  // a backslash is no separator here
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ScriptedPlatform platform;
        platform.files[c.path] = Valid(8, 1);
        platform.answers = {c.path, "1", "/out/d.bin", "12", "/out/p.bin"};
        ConvertOneFile(planeconv::Profile(), platform);
        // In the plane program the data file is asked for at index 3 and the palette file at index
        // 5, as the palette question lies between them.
        EXPECT_EQ(platform.calls[3].defaultValue, c.dataName);
        // Takes the fixed ending off the expected name to get the base back: my_bitplanes.bin
        // leaves my, and _bitplanes.bin leaves nothing. Both proposed names have to start with the
        // same base.
        const std::string base = c.dataName.substr(0, c.dataName.size() - std::string("_bitplanes.bin").size());
        EXPECT_EQ(platform.calls[5].defaultValue, base + "_12bit_palette.bin");
    }
}

// A destination buffer only fails when memory runs out; a conversion that
// reports it shows the message under each program's own title.
TEST(Run, DestinationBufferFaultUsesTheProfilesTitle) {
    // Ignores its arguments and returns nullopt, the result a conversion gives when it has no
    // destination buffer.
    const Conversion noBuffer = [](ByteView, std::int32_t, std::int32_t, int) -> std::optional<ConvertedData> {
        return std::nullopt;
    };
    for (const Program program : reference::kPrograms) {
        SCOPED_TRACE(reference::Rules(program).name);
        // A copy, so putting in another convert function changes this run only.
        ConverterProfile profile = ProfileOf(program);
        profile.convert = noBuffer;
        ScriptedPlatform platform;
        // 16 x 16 meets the size rules of both programs, so either one gets as far as the
        // conversion.
        platform.files[kSource] = Valid(16, 16);
        // No answer for a save dialog is needed: the conversion comes before it, and the run ends
        // there with no output created.
        platform.answers = AnswersThrough(program, {kSource});
        ConvertOneFile(profile, platform);
        EXPECT_EQ(platform.LastCall().title, reference::Rules(program).destinationBufferTitle);
        EXPECT_EQ(platform.LastCall().text, "Cant create destination buffer!\r");
        EXPECT_EQ(platform.Messages().size(), 2U);
        EXPECT_TRUE(platform.createdOutputs.empty());
    }
}

TEST(Run, RunConversionEndsTheRunAfterTheLastMessage) {
    ScriptedPlatform platform;
    platform.answers = {""};
    // Unlike ConvertOneFile, which returns to its caller, RunConversion leaves here by RunEnded.
    // The empty answer cancels the source dialog, and the platform outlives the throw, so its last
    // message can still be read.
    EXPECT_THROW(RunConversion(tileconv::Profile(), platform), RunEnded);
    EXPECT_EQ(platform.LastCall().text, "No Source File Selected\r");
}

}  // namespace
}  // namespace bmpconv::testing
