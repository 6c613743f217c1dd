// Whole conversions of both programs in-process, the input bytes being the
// source file and the user's answers. Checks what must hold on every run.
//
// Input: byte 0 chooses the program and the faults to inject, bytes 1 to 3
// pick the answers, the rest is the source file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/messages.h"
#include "core/page_memory.h"
#include "core/source_bitmap.h"
#include "tests/support/reference.h"
#include "planeconv/profile.h"
#include "tests/support/scripted_platform.h"
#include "tileconv/profile.h"

namespace {

using namespace bmpconv;
using testing::DialogCall;
using testing::DialogKind;
using testing::ScriptedPlatform;

[[noreturn]] void Broken(const char* what) {
    std::fprintf(stderr, "broken rule: %s\n", what);
    std::abort();
}

void Require(bool holds, const char* what) {
    if (!holds) {
        Broken(what);
    }
}

const char* const kPlaneAnswers[] = {"8", "1", "2", "3", "4", "5", "6", "7", "", "0", "9", "84", " 3", "+2", "-1", "\t3"};
const char* const kPaletteAnswers[] = {"12", "24", "", "12 ", "012"};

struct Script {
    bool tileconv;
    bool cancelSource, cancelData, cancelPalette, failDataWrite, failPaletteWrite, shortRead;
    std::string firstPlaneAnswer, secondPlaneAnswer, paletteAnswer;
};

Script ReadScript(const std::uint8_t* data) {
    const std::uint8_t flags = data[0];
    Script s{};
    s.tileconv = (flags & 1) != 0;
    // The rarer faults need two bits each, so most runs go all the way.
    s.cancelSource = (flags & 0x06) == 0x06;
    s.cancelData = (flags & 0x18) == 0x18;
    s.cancelPalette = (flags & 0x60) == 0x60;
    s.failDataWrite = (flags & 0x18) == 0x10;
    s.failPaletteWrite = (flags & 0x60) == 0x40;
    s.shortRead = (flags & 0x86) == 0x82;
    s.firstPlaneAnswer = kPlaneAnswers[data[1] % std::size(kPlaneAnswers)];
    s.secondPlaneAnswer = kPlaneAnswers[data[2] % std::size(kPlaneAnswers)];
    s.paletteAnswer = kPaletteAnswers[data[3] % std::size(kPaletteAnswers)];
    return s;
}

}  // namespace

// The core takes blocks of 1 MiB and more from here instead of the system's
// pages (this definition wins over the platform library's). Inputs are at
// most 100 kB, and no buffer may be larger than its file, so any such
// request is a finding; smaller ones are bounded by -malloc_limit_mb.
namespace bmpconv {
std::uint8_t* AllocateZeroedPages(std::size_t /*size*/) { Broken("a buffer larger than the input justifies"); }
void FreePages(std::uint8_t* /*block*/, std::size_t /*size*/) {}
}  // namespace bmpconv

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4 || size > 100000) {
        return 0;
    }
    const Script script = ReadScript(data);
    const Bytes source(data + 4, data + size);
    const std::string sourcePath = "/in/picture.bmp", dataPath = "/out/data.bin", palettePath = "/out/palette.bin";

    ScriptedPlatform platform;
    platform.files[sourcePath] = source;
    platform.shortSourceRead = script.shortRead;
    if (script.failDataWrite) platform.failingWrites.insert(dataPath);
    if (script.failPaletteWrite) platform.failingWrites.insert(palettePath);
    platform.answers.push_back(script.cancelSource ? "" : sourcePath);
    // planeconv: the question comes back until an answer is 1 to 8; the
    // third answer is always valid.
    int planes = 0;
    if (!script.tileconv && !script.cancelSource) {
        for (const std::string& answer : {script.firstPlaneAnswer, script.secondPlaneAnswer, std::string("1")}) {
            platform.answers.push_back(answer);
            planes = reference::PlaneAnswerValue(answer);
            if (planes >= 1 && planes <= 8) break;
        }
    }
    platform.answers.push_back(script.cancelData ? "" : dataPath);
    platform.answers.push_back(script.paletteAnswer);
    platform.answers.push_back(script.cancelPalette ? "" : palettePath);

    const ConverterProfile& profile = script.tileconv ? tileconv::Profile() : planeconv::Profile();
    ConvertOneFile(profile, platform);

    // Exactly one closing message, nothing asked after it.
    const auto shown = platform.Messages();
    Require(shown.size() == 2, "the greeting and exactly one closing message");
    Require(platform.calls.front().kind == DialogKind::Message && shown[0].second == profile.greetingText,
            "the greeting comes first");
    Require(platform.LastCall().kind == DialogKind::Message, "nothing is asked after the closing message");
    Require(platform.openSourceFiles == 0, "the source file is closed");

    const reference::Expected expected = reference::Expect(script.tileconv, source, script.shortRead,
                                                        script.cancelSource);
    const std::string& closing = shown[1].second;
    const bool dataWritten = platform.files.count(dataPath) != 0;
    const bool paletteWritten = platform.files.count(palettePath) != 0;
    const bool reachedSave = expected.data.has_value() && !script.cancelSource;
    if (!reachedSave) {
        Require(!dataWritten && !paletteWritten, "no output after an early fault");
        Require(closing == expected.fault, "the early fault has the expected message");
        return 0;
    }
    const Bytes want = script.tileconv ? *expected.data : reference::Planes(*expected.data, expected.width,
                                                                          expected.height, planes);
    if (script.cancelData) {
        Require(!dataWritten && closing == messages::kCannotCreateFile, "cancelled data save");
        return 0;
    }
    if (script.failDataWrite && !want.empty()) {
        Require(!dataWritten && closing == messages::kCannotWriteFile, "failed data write is reported and removed");
        return 0;
    }
    Require(dataWritten && platform.files.at(dataPath) == want, "the data file holds exactly the expected bytes");
    const Bytes wantPalette = reference::Palette(source, script.paletteAnswer == "12");
    if (script.cancelPalette) {
        Require(!paletteWritten && closing == messages::kCannotCreateFile, "cancelled palette save");
    } else if (script.failPaletteWrite) {
        Require(!paletteWritten && closing == messages::kCannotWriteFile, "failed palette write");
    } else {
        Require(paletteWritten && platform.files.at(palettePath) == wantPalette, "the palette file is exact");
        Require(closing == messages::kDone, "Done! closes a complete run");
    }
    return 0;
}
