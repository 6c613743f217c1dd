// Bad inputs through the real POSIX file steps: files cut short, odd
// headers, paths that are not regular files, outputs that cannot be written.
// Each case runs through both programs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include "tests/support/bitmap_builder.h"
#include "tests/support/program_profiles.h"
#include "tests/support/reference.h"
#include "tests/support/scripted_platform.h"

namespace bmpconv::testing {
namespace {

using reference::Message;

// A scratch folder that lives as long as the object. mkdtemp fills in the X's of the array in
// place, so the name is read back from the same buffer. If no folder could be made the root stays
// empty, and the tests in BadInputRun check for that before they build paths from it.
struct Folder {
    std::string root;
    Folder() {
        char name[] = "/tmp/bmpconv-bad-XXXXXX";
        root = ::mkdtemp(name) != nullptr ? name : "";
    }
    // Runs on scope exit, so a test that stops at a failed ASSERT still cleans up. With an empty
    // root the command becomes rm -rf '', which removes nothing. Copying is deleted because the
    // destructor of a copy would remove the folder while the first object still uses it.
    ~Folder() { static_cast<void>(std::system(("rm -rf '" + root + "'").c_str())); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    [[nodiscard]] std::string Path(const std::string& name) const { return root + "/" + name; }
};

void Write(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// lstat looks at the name itself, so a dangling link or a folder counts as existing too.
bool Exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Gives a complete bitmap, not just a header: for 16 x 16 that is 54 bytes of headers, 1024 of
// colour table and 256 of pixels, 1334 in all. The cases below cut or patch it.
Bytes Header(std::int32_t width, std::int32_t height) {
    return BuildBitmap(BitmapSpec{.width = width, .height = height});
}

// Works on its own copy, so calls can be nested and the caller's bitmap stays good. Size 2 is for
// 16-bit header fields such as the bits a pixel at offset 28; a 32-bit write there would also
// overwrite the compression field's low half at offset 30.
Bytes Patched(Bytes bytes, std::size_t offset, std::uint32_t value, int size = 4) {
    if (size == 2) {
        PutU16(bytes, offset, static_cast<std::uint16_t>(value));
    } else {
        PutU32(bytes, offset, value);
    }
    return bytes;
}

Bytes Cut(Bytes bytes, std::size_t length) {
    bytes.resize(length);
    return bytes;
}

// A header whose pixel rows start right after it (no colour table at all),
// followed by one 16 x 16 picture.
Bytes WithoutColourTable() {
    // The 54 bytes kept are the two headers. The pixel offset at byte 10 then has to be moved to
    // 54, as it would otherwise still point past the dropped colour table.
    Bytes bytes = Cut(Header(16, 16), 54);
    PutU32(bytes, 10, 54);
    bytes.resize(54 + 256, 0x42);
    return bytes;
}

enum class Ends { InFault, Done };

struct BadInput {
    const char* name;
    // Makes the source in the folder and gives the path to choose.
    std::function<std::string(const Folder&)> makeSource;
    Message closing;  // its title and text are each program's own
    // Done means that the palette, the last file saved, must exist at the end; InFault means that
    // it must not.
    Ends ends = Ends::InFault;
    // Whether a regular file must be left at the data output's path. It is checked just for paths
    // inside the scratch folder.
    bool dataFileStays = false;
    std::string dataOutput = "out.bin";  // relative to the folder unless absolute
};

// The bytes are captured by value because the function runs long after the argument is gone, and
// runs once for each program, each time with a new folder.
std::function<std::string(const Folder&)> FileWith(Bytes bytes) {
    return [bytes](const Folder& folder) {
        Write(folder.Path("in.bmp"), bytes);
        return folder.Path("in.bmp");
    };
}

// The patched offsets are BMP header fields: 10 is where the pixel rows start, 18 the width, 22
// the height, 28 the bits a pixel and 30 the compression. The large values are picked for their
// arithmetic: 0xFFFFFF80 + 256 wraps to 128 in 32 bits, which would seem to lie inside the file,
// and 65536 x 65536 wraps to 0. Two negative sizes multiply to a positive count: -16 x -16 is 256
// and converts, while the most negative pair gives 2^62 bytes, for which no work buffer can be
// had.
std::vector<BadInput> BadInputs() {
    const Bytes good = Header(16, 16);
    std::vector<BadInput> cases = {
        {"EmptyFile", FileWith({}), Message::FileError},
        {"OneByte", FileWith({'B'}), Message::NotBmp},
        {"TwoBytes", FileWith({'B', 'M'}), Message::Not256Colours},
        {"FiftyThreeBytes", FileWith(Cut(good, 53)), Message::PixelDataPastEnd},
        {"FiftyFourBytes", FileWith(Cut(good, 54)), Message::PixelDataPastEnd},
        {"HeaderWithoutColourTable", FileWith(WithoutColourTable()), Message::Done, Ends::Done, true},
        {"ColourTableCutShort", FileWith(Cut(good, 54 + 500)), Message::PixelDataPastEnd},
        {"PixelRowsCutShort", FileWith(Cut(good, good.size() - 1)), Message::PixelDataPastEnd},
        {"OffsetPastTheEnd", FileWith(Patched(good, 10, 5000)), Message::PixelDataPastEnd},
        {"OffsetWrapsIn32Bits", FileWith(Patched(good, 10, 0xFFFFFF80U)), Message::PixelDataPastEnd},
        {"SizeOverflows32Bits", FileWith(Patched(Patched(good, 18, 65536), 22, 65536)),
         Message::PixelDataPastEnd},
        {"SizeNear63Bits", FileWith(Patched(Patched(good, 18, 0x7FFFFFF0U), 22, 0x7FFFFFF0U)),
         Message::PixelDataPastEnd},
        {"BothSizesMostNegative", FileWith(Patched(Patched(good, 18, 0x80000000U), 22, 0x80000000U)),
         Message::NoWorkBuffer},
        {"BothSizesSmallNegative", FileWith(Patched(Patched(good, 18, static_cast<std::uint32_t>(-16)), 22,
                                                    static_cast<std::uint32_t>(-16))),
         Message::Done, Ends::Done, true},
        {"TwentyFourBitAndCompressed", FileWith(Patched(Patched(good, 28, 24, 2), 30, 1)),
         Message::Not256Colours},
        {"SourceIsAFolder",
         [](const Folder& folder) {
             ::mkdir(folder.Path("dir.bmp").c_str(), 0755);
             return folder.Path("dir.bmp");
         },
         Message::NoSource},
        {"SourceIsAFifo",
         [](const Folder& folder) {
             ::mkfifo(folder.Path("fifo.bmp").c_str(), 0644);
             // A plain blocking open of a FIFO for reading waits for a writer, and none ever comes
             // here, so a program that opened it that way would hang the test instead of failing
             // it.
             return folder.Path("fifo.bmp");
         },
         Message::NoSource},
        {"SymlinkToMissingFile",
         [](const Folder& folder) {
             // The target is never made, so the link exists but leads nowhere.
             static_cast<void>(::symlink(folder.Path("gone.bmp").c_str(), folder.Path("link.bmp").c_str()));
             return folder.Path("link.bmp");
         },
         Message::NoSource},
        {"SparseFileOfTwoGigabytes",
         [](const Folder& folder) {
             Write(folder.Path("big.bmp"), Header(16, 16));
             // Extends the valid bitmap to 2^31 bytes without filling the disk. The size is one
             // more than a signed 32-bit number holds, and the header is fine, so the length alone
             // must cause the message.
             static_cast<void>(::truncate(folder.Path("big.bmp").c_str(), off_t{1} << 31));
             return folder.Path("big.bmp");
         },
         Message::FileError},
        {"OutputIsAFolder",
         [](const Folder& folder) {
             ::mkdir(folder.Path("out.bin").c_str(), 0755);
             // Calls the function that FileWith returns at once, which writes a good source; the
             // folder standing at the output name is then the one obstacle.
             return FileWith(Header(16, 16))(folder);
         },
         Message::CannotCreateFile},
        {"OutputInMissingFolder", FileWith(good), Message::CannotCreateFile,
         Ends::InFault, false, "missing/out.bin"},
        {"OutputOnAFullDevice", FileWith(good), Message::CannotWriteFile,
         Ends::InFault, false, "/dev/full"},
    };
    return cases;
}

// GoogleTest finds this by its name and prints the case by it in failures, instead of dumping the
// bytes of the struct.
void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

class BadInputRun : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadInputRun, EndsWithItsMessageInBothPrograms) {
    const BadInput& c = GetParam();
    for (const Program program : reference::kPrograms) {
        const reference::ProgramRules& rules = reference::Rules(program);
        SCOPED_TRACE(rules.name);
        Folder folder;
        ASSERT_FALSE(folder.root.empty());
        const std::string source = c.makeSource(folder);
        // An absolute output such as /dev/full is used as it stands; a relative one goes below
        // this program's folder.
        const std::string dataPath = c.dataOutput.front() == '/' ? c.dataOutput : folder.Path(c.dataOutput);
        const std::string palettePath = folder.Path("palette.bin");
        ScriptedPlatform platform;
        platform.realFiles = true;
        platform.answers = AnswersThrough(program, {source, dataPath, "12", palettePath});
        ConvertOneFile(ProfileOf(program), platform);

        const auto messagesShown = platform.Messages();
        ASSERT_EQ(messagesShown.size(), 2U) << "the greeting and one closing message";
        EXPECT_EQ(platform.LastCall().kind, DialogKind::Message);
        const reference::Shown closing = reference::Show(rules, c.closing);
        EXPECT_EQ(platform.LastCall().text, closing.text);
        EXPECT_EQ(platform.LastCall().title, closing.title);
        const bool done = c.ends == Ends::Done;
        EXPECT_EQ(Exists(palettePath), done);
        // True when the path begins with the scratch folder, so the device is left out of the
        // check. S_ISREG then keeps the folder that stands at out.bin in one case from counting as
        // a saved file.
        if (dataPath.rfind(folder.root, 0) == 0) {
            struct stat info {};
            const bool dataIsFile = ::stat(dataPath.c_str(), &info) == 0 && S_ISREG(info.st_mode);
            EXPECT_EQ(dataIsFile, c.dataFileStays);
        }
    }
    EXPECT_TRUE(Exists("/dev/full")) << "a device is never removed";
}

INSTANTIATE_TEST_SUITE_P(RealFiles, BadInputRun, ::testing::ValuesIn(BadInputs()),
                         [](const auto& param) { return std::string(param.param.name); });

// The palette read from a file whose colour table is the picture itself.
TEST(RealFiles, PaletteFromAShortColourTable) {
    Folder folder;
    Write(folder.Path("in.bmp"), WithoutColourTable());
    ScriptedPlatform platform;
    platform.realFiles = true;
    platform.answers = {folder.Path("in.bmp"), folder.Path("t.bin"), "24", folder.Path("p.bin")};
    ConvertOneFile(ProfileOf(Program::Tiles), platform);
    const Bytes palette = ReadFileBytes(folder.Path("p.bin"));
    // 256 entries of three bytes each.
    ASSERT_EQ(palette.size(), 768U);
    // 256 pixel bytes of 0x42 from offset 54 make entries 0 to 63; the rest is past the end.
    EXPECT_EQ(palette[0], 0x42);
    // Entry 63 takes bytes 189 to 191 of the palette, the last that come from the file: 256 bytes
    // at four an entry fill 64 entries.
    EXPECT_EQ(palette[63 * 3 + 2], 0x42);
    EXPECT_EQ(palette[64 * 3], 0);
    EXPECT_EQ(ReadFileBytes(folder.Path("t.bin")), Bytes(256, 0x42));
}

TEST(RealFiles, ReplacesAnExistingOutput) {
    Folder folder;
    Write(folder.Path("in.bmp"), Header(16, 16));
    // The old file is longer than the 256 bytes of the new one, so an output written over it
    // without truncation would show in the size below.
    Write(folder.Path("t.bin"), Bytes(5000, 0xEE));
    ScriptedPlatform platform;
    platform.realFiles = true;
    platform.answers = {folder.Path("in.bmp"), folder.Path("t.bin"), "12", folder.Path("noext")};
    ConvertOneFile(ProfileOf(Program::Tiles), platform);
    EXPECT_EQ(platform.LastCall().text, "Done!\r");
    EXPECT_EQ(ReadFileBytes(folder.Path("t.bin")).size(), 256U);
    // A 12-bit palette takes two bytes for each of its 256 entries.
    EXPECT_EQ(ReadFileBytes(folder.Path("noext")).size(), 512U) << "no extension is added";
}

}  // namespace
}  // namespace bmpconv::testing
