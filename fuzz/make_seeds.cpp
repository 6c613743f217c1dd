// Writes the seed corpus in the layout of fuzz_input.h: valid bitmaps of each
// program's shape, the reference pictures for every program, a few bad
// inputs, and paths and answers that reach each answer and name rule.
#include <cstdio>
#include <fstream>
#include <string>

#include "fuzz/fuzz_input.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/reference.h"

using namespace bmpconv;
using namespace bmpconv::testing;
using fuzzing::FuzzInput;

namespace {

constexpr std::uint8_t kPlanes = 0, kTiles = 1;
static_assert(static_cast<std::uint8_t>(reference::Program::Planes) == kPlanes);
static_assert(static_cast<std::uint8_t>(reference::Program::Tiles) == kTiles);

void Seed(const std::string& folder, const std::string& name, const FuzzInput& input) {
    const Bytes bytes = fuzzing::WriteFuzzInput(input);
    std::ofstream(folder + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A run that goes all the way: a plain path, the answers "5" and "12".
FuzzInput Plain(std::uint8_t program, Bytes file) {
    FuzzInput input;
    input.programIndex = program;
    input.sourcePath = "/in/picture.bmp";
    input.settingAnswers = {"5"};
    input.paletteAnswer = "12";
    input.file = std::move(file);
    return input;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_seeds OUTPUT_FOLDER INTEROP_FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1], interop = argv[2];
    Seed(folder, "planes-8x2", Plain(kPlanes, BuildBitmap(BitmapSpec{.width = 8, .height = 2})));
    Seed(folder, "planes-24x5", Plain(kPlanes, BuildBitmap(BitmapSpec{.width = 24, .height = 5})));
    Seed(folder, "tiles-32x16", Plain(kTiles, BuildBitmap(BitmapSpec{.width = 32, .height = 16})));
    Seed(folder, "tiles-negative", Plain(kTiles, BuildBitmap(BitmapSpec{.width = -16, .height = -16})));
    Seed(folder, "planes-offset", Plain(kPlanes, BuildBitmap(BitmapSpec{.width = 16, .height = 3, .infoHeaderSize = 124,
                                                                        .gapBeforePixels = 68})));
    Bytes cut = BuildBitmap(BitmapSpec{.width = 16, .height = 16});
    cut.resize(600);
    Seed(folder, "tiles-cut", Plain(kTiles, cut));
    Seed(folder, "empty", Plain(kPlanes, {}));
    Seed(folder, "header-only", Plain(kTiles, Bytes(cut.begin(), cut.begin() + 54)));
    for (const char* depth : {"1", "8"}) {
        const Bytes picture = ReadFileBytes(interop + "/random" + depth + ".bmp");
        Seed(folder, std::string("interop-planes-") + depth, Plain(kPlanes, picture));
        Seed(folder, std::string("interop-tiles-") + depth, Plain(kTiles, picture));
    }

    // The answer rules: refused plane counts before an accepted one, and
    // palette answers that are nearly "12".
    const Bytes small = BuildBitmap(BitmapSpec{.width = 8, .height = 1});
    FuzzInput answers = Plain(kPlanes, small);
    answers.settingAnswers = {"", "\t3", " +2"};
    answers.paletteAnswer = "12 ";
    Seed(folder, "answers-refused-then-sign", answers);
    answers.settingAnswers = {"9", "-1", "84"};
    answers.paletteAnswer = "";
    Seed(folder, "answers-all-refused", answers);
    answers.settingAnswers = {"  7 planes"};
    answers.paletteAnswer = std::string("12\0", 3);
    Seed(folder, "answers-trailing-text", answers);

    // The name rules: dots in folders, quotes, the other separator, bytes
    // that drop a proposal, under both conventions.
    const Bytes tile = BuildBitmap(BitmapSpec{.width = 16, .height = 16});
    struct Name {
        const char* seed;
        std::string path;
        bool windows;
    };
    const Name names[] = {
        {"name-dotted-folder", "/pics.old/my.logo.bmp", false},
        {"name-leading-dot", "/pics/.bmp", false},
        {"name-backslash-posix", "pics\\ship.bmp", false},
        {"name-windows", "C:\\pics.old\\ship.bmp", true},
        {"name-quoted-windows", "\"C:\\pics\\ship\".bmp", true},
        {"name-forbidden-windows", "C:\\pics\\a:b*c.bmp", true},
        {"name-control-byte", std::string("/pics/tab\there\x01.bmp"), false},
        {"name-high-bytes", "/pics/\xC3\xA9t\xC3\xA9.bmp", false},
    };
    for (const Name& name : names) {
        FuzzInput input = Plain(kTiles, tile);
        input.sourcePath = name.path;
        input.windowsPaths = name.windows;
        Seed(folder, name.seed, input);
    }

    // Each injected fault once, on a run that would otherwise finish.
    for (const std::uint8_t faults : {0x03, 0x08, 0x0C, 0x20, 0x30, 0xC0}) {
        FuzzInput input = Plain(kPlanes, small);
        input.faults.bits = faults;
        Seed(folder, "faults-" + std::to_string(faults), input);
    }
    return 0;
}
