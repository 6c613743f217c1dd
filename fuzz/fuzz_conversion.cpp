// Whole conversions of every program in-process, the input bytes being the
// source file, its path and the user's answers (layout in fuzz_input.h).
// Every run is checked against the independent reference: each dialog with
// its title, text and proposed name, what each file dialog makes of its
// default file, and the files left at the end. The input's bytes, taken as
// pixels, also go through every kernel on each vector path this processor
// has, which must give the portable path's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/paths.h"
#include "planeconv/plane_kernels.h"
#include "simd/row_flip.h"
#include "simd/simd.h"
#include "fuzz/fuzz_input.h"
#include "tests/support/program_profiles.h"
#include "tests/support/reference.h"
#include "tests/support/scripted_platform.h"
#include "tileconv/tile_kernels.h"

namespace {

using namespace bmpconv;
using testing::DialogCall;
using testing::ScriptedPlatform;

void PrintText(const std::string& text) {
    std::fputc('"', stderr);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F || c == '"' || c == '\\') {
            std::fprintf(stderr, "\\x%02X", byte);
        } else {
            std::fputc(c, stderr);
        }
    }
    std::fputc('"', stderr);
}

void PrintCalls(const char* heading, const std::vector<DialogCall>& calls) {
    std::fprintf(stderr, "%s:\n", heading);
    for (const DialogCall& call : calls) {
        std::fprintf(stderr, "  kind %d, title ", static_cast<int>(call.kind));
        PrintText(call.title);
        std::fputs(", text ", stderr);
        PrintText(call.text);
        std::fputs(", default ", stderr);
        PrintText(call.defaultValue);
        std::fprintf(stderr, ", pattern %s at %d\n", call.pattern.c_str(), call.patternPosition);
    }
}

[[noreturn]] void Broken(const char* what) {
    std::fprintf(stderr, "broken rule: %s\n", what);
    std::abort();
}

void Require(bool holds, const char* what) {
    if (!holds) {
        Broken(what);
    }
}

bool SameCall(const DialogCall& a, const DialogCall& b) {
    return a.kind == b.kind && a.title == b.title && a.text == b.text && a.defaultValue == b.defaultValue &&
           a.pattern == b.pattern && a.patternPosition == b.patternPosition;
}

// A platform's path convention as the product spells it and as the
// reference does.
struct Convention {
    PathConvention product;
    reference::PathRules reference;
};
const Convention kPosix{kPosixPaths, reference::kPosixRules};
const Convention kWindows{kWindowsPaths, reference::kWindowsRules};

const std::string kDataPath = "/out/data.bin", kPalettePath = "/out/palette.bin";

// The user's side of the run. The answers to the question before the work
// buffer run up to the first one the reference accepts, or end with the
// question's default (itself accepted), so the question never outlasts them.
reference::Script ScriptFor(const fuzzing::FuzzInput& input, const reference::ProgramRules& rules) {
    reference::Script script;
    script.sourcePath = input.sourcePath;
    script.sourceExists = !input.faults.SourceMissing();
    script.shortRead = input.faults.ShortRead();
    if (const reference::SettingQuestion* question = rules.question) {
        Require(question->accepted(question->defaultText).has_value(), "the question's default is accepted");
        for (const std::string& answer : input.settingAnswers) {
            script.settingAnswers.push_back(answer);
            if (question->accepted(answer)) break;
        }
        if (script.settingAnswers.empty() || !question->accepted(script.settingAnswers.back())) {
            script.settingAnswers.emplace_back(question->defaultText);
        }
    }
    script.dataPath = input.faults.DataSaveCancelled() ? "" : kDataPath;
    script.dataWriteFails = input.faults.DataWriteFails();
    script.paletteAnswer = input.paletteAnswer;
    script.palettePath = input.faults.PaletteSaveCancelled() ? "" : kPalettePath;
    script.paletteWriteFails = input.faults.PaletteWriteFails();
    return script;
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

// The kernels on `pixels` with shapes that the input picks: the planes in
// rows of 1 to 80 groups, tiles of both sides 1 to 20 across, the row flip
// at 1 to 300 bytes a row; each path against the portable one.
void CheckKernelPaths(const Bytes& pixels) {
    if (pixels.size() < 3) {
        return;
    }
    const std::size_t rowGroups = 1 + pixels[0] % 80, rows = pixels.size() / (8 * rowGroups);
    const int planes = 1 + pixels[1] % 8;
    const std::size_t across = 1 + pixels[2] % 20, flipWidth = 1 + (pixels[0] | pixels[2] << 8) % 300U;
    const auto same = [](auto encode, std::size_t size, simd::Path path) {
        Bytes out(size), expected(size);
        encode(path, out.data());
        encode(simd::Path::Portable, expected.data());
        return out == expected;
    };
    for (const simd::Path path : simd::SupportedPaths()) {
        Require(same([&](simd::Path p, std::uint8_t* out) {
                    planeconv::EncodePlaneRuns(p, pixels.data(), rowGroups, rows, planes, out);
                }, rowGroups * rows * static_cast<std::size_t>(planes), path),
                "every path encodes the planes as the portable path does");
        for (const std::size_t side : {std::size_t{16}, std::size_t{8}}) {
            const std::size_t width = side * across, down = pixels.size() / (width * side);
            Require(same([&](simd::Path p, std::uint8_t* out) {
                        if (side == 16) {
                            tileconv::CopyTiles(p, pixels.data(), width, across, down, out);
                        } else {
                            tileconv::CopyTilesOfSide(p, side, pixels.data(), width, across, down, out);
                        }
                    }, width * side * down, path),
                    "every path copies the tiles as the portable path does");
        }
        const std::size_t flipRows = pixels.size() / flipWidth;
        Require(same([&](simd::Path p, std::uint8_t* out) {
                    simd::CopyRowsBottomUp(p, pixels.data(), flipWidth, flipRows, out);
                }, flipWidth * flipRows, path),
                "every path flips the rows as the portable path does");
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 100000) {
        return 0;
    }
    const std::optional<fuzzing::FuzzInput> input = fuzzing::ReadFuzzInput({data, size});
    if (!input) {
        return 0;
    }
    CheckKernelPaths(input->file);
    const reference::Program program = reference::kPrograms[input->programIndex % reference::kPrograms.size()];
    const reference::ProgramRules& rules = reference::Rules(program);
    const Convention& convention = input->windowsPaths ? kWindows : kPosix;
    const reference::Script script = ScriptFor(*input, rules);
    if (script.sourcePath == kDataPath || script.sourcePath == kPalettePath) {
        return 0;  // the outputs would replace the source
    }

    ScriptedPlatform platform;
    platform.paths = convention.product;
    const bool sourceStored = !script.sourcePath.empty() && script.sourceExists;
    if (sourceStored) {
        platform.files[script.sourcePath] = input->file;
    }
    platform.shortSourceRead = script.shortRead;
    if (script.dataWriteFails) platform.failingWrites.insert(kDataPath);
    if (script.paletteWriteFails) platform.failingWrites.insert(kPalettePath);
    platform.answers.push_back(script.sourcePath);
    platform.answers.insert(platform.answers.end(), script.settingAnswers.begin(), script.settingAnswers.end());
    platform.answers.push_back(script.dataPath);
    platform.answers.push_back(script.paletteAnswer);
    platform.answers.push_back(script.palettePath);

    bool exhausted = false;
    try {
        ConvertOneFile(testing::ProfileOf(program), platform);
    } catch (const testing::ScriptExhausted&) {
        exhausted = true;  // asked more than the reference did: the calls differ
    }

    const reference::ExpectedRun expected = reference::ExpectRun(rules, convention.reference, input->file, script);
    bool sameCalls = !exhausted && platform.calls.size() == expected.calls.size();
    for (std::size_t i = 0; sameCalls && i < expected.calls.size(); ++i) {
        sameCalls = SameCall(platform.calls[i], expected.calls[i]);
    }
    if (!sameCalls) {
        PrintCalls("expected", expected.calls);
        PrintCalls("shown", platform.calls);
        Broken("every dialog, title, text and proposed name as the reference has them");
    }
    for (const DialogCall& call : platform.calls) {
        const DefaultFileParts parts = SplitDefaultFile(call.defaultValue, convention.product);
        const reference::DialogStart start = reference::StartOfDialog(call.defaultValue, convention.reference);
        Require(parts.initialFolder == start.folder && parts.proposedName == start.name,
                "a file dialog's folder and proposed name come from its default file");
    }
    Require(platform.openSourceFiles == 0, "the source file is closed");

    std::map<std::string, Bytes> files;
    if (sourceStored) files[script.sourcePath] = input->file;
    if (expected.dataFile) files[kDataPath] = *expected.dataFile;
    if (expected.paletteFile) files[kPalettePath] = *expected.paletteFile;
    Require(platform.files == files, "exactly the expected files, with exactly the expected bytes");
    return 0;
}
