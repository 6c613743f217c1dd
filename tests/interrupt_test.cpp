// bmpconv interrupted with real signals: at each step of putting a file's
// outputs in place (a signal sent from inside the program by the preloaded
// fault injector), and from outside at random moments of a batch that
// replaces earlier outputs. Each file keeps all of its old outputs or gets
// all of its new ones, and no temporary file stays, except after SIGKILL,
// whose leftover the next run removes.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "tests/support/bitmap_builder.h"
#include "tests/support/cli_runner.h"

namespace bmpconv::testing {
namespace {

using Lines = std::vector<std::string>;

const Lines kOutputEndings{"_bitplanes.bin", "_12bit_palette.bin", "_preview.png"};

std::string Machine() {
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    return name;
}

Lines TemporaryFiles(const ScratchFolder& folder, const std::string& subfolder = "") {
    Lines found;
    for (const std::string& name : folder.Names(subfolder)) {
        if (name.ends_with(".tmp")) {
            found.push_back(name);
        }
    }
    return found;
}

// Two versions of a picture: other pixels, other colours, same size.
Bytes Version(int version, int picture, std::int32_t side) {
    BitmapSpec spec{.width = side, .height = side};
    for (std::int32_t i = 0; i < side * side; ++i) {
        spec.topDownPixels.push_back(static_cast<std::uint8_t>(i * (version + 2) + picture));
    }
    for (int entry = 0; entry < 256; ++entry) {
        spec.colourTable.insert(spec.colourTable.end(), {static_cast<std::uint8_t>(entry * version),
                                                         static_cast<std::uint8_t>(picture), 0x10, 0});
    }
    return BuildBitmap(spec);
}

// The outputs of `base` in the folder, in the order of kOutputEndings; an
// absent one as an empty list.
std::vector<Bytes> OutputsOf(const ScratchFolder& folder, const std::string& base) {
    std::vector<Bytes> outputs;
    for (const std::string& ending : kOutputEndings) {
        outputs.push_back(ReadFileBytes(folder.Path("out/" + base + ending)));
    }
    return outputs;
}

// A folder with both versions of `count` pictures as sources, v1/ and v2/,
// and what each version's outputs are, made by uninterrupted runs.
struct TwoVersions {
    ScratchFolder folder;
    std::vector<std::vector<Bytes>> expected[2];
    Lines files[2];

    TwoVersions(int count, std::int32_t side) {
        for (int version = 0; version < 2; ++version) {
            const std::string sub = "v" + std::to_string(version + 1);
            ::mkdir(folder.Path(sub).c_str(), 0755);
            for (int picture = 0; picture < count; ++picture) {
                const std::string name = sub + "/p" + std::to_string(picture) + ".bmp";
                folder.Write(name, Version(version + 1, picture, side));
                files[version].push_back(name);
            }
            Lines args{"planes", "--preview", "-o", "out"};
            args.insert(args.end(), files[version].begin(), files[version].end());
            const CliRun run = RunCli(args, folder.Root());
            EXPECT_EQ(run.status, 0);
            for (int picture = 0; picture < count; ++picture) {
                expected[version].push_back(OutputsOf(folder, "p" + std::to_string(picture)));
            }
        }
        std::system(("rm -rf '" + folder.Path("out") + "'").c_str());
    }
};

// A step of putting one file's three outputs in place, and where the fault
// injector finds it. Into an empty folder each output is an unnamed file,
// linked at its name; over earlier outputs each has a temporary name and
// is renamed over the earlier one.
struct StepCase {
    const char* name;
    const char* intoEmptyFolder;
    const char* overEarlierOutputs;
    bool newOutputs;  // the file's outputs after the interrupt: new, or the earlier ones
};

TEST(Interrupts, AtEveryStepEachFileKeepsAllOldOrGetsAllNewOutputsAndNoTemporaryStays) {
    const std::vector<StepCase> steps{
        {"FirstOutputBeingWritten", "write:1", "write:1", false},
        {"LastOutputBeingWritten", "write:3", "write:3", false},
        {"AllWrittenNonePlaced", "linkat:1", "renameat:1", true},
        {"BetweenTheFirstTwoPlaced", "linkat:2", "renameat:2", true},
        {"BeforeTheLastPlaced", "linkat:3", "renameat:3", true},
    };
    TwoVersions versions(1, 32);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        for (const bool overEarlier : {false, true}) {
            for (const StepCase& step : steps) {
                const std::string at = overEarlier ? step.overEarlierOutputs : step.intoEmptyFolder;
                SCOPED_TRACE(std::string(step.name) + " (" + at + ") signal " + std::to_string(signal) +
                             (overEarlier ? " over earlier outputs" : " into an empty folder"));
                std::system(("rm -rf '" + versions.folder.Path("out") + "'").c_str());
                if (overEarlier) {
                    ASSERT_EQ(RunCli({"planes", "--preview", "-o", "out", "v1/p0.bmp"}, versions.folder.Root()).status,
                              0);
                }
                const CliRun run = RunCli({"planes", "--preview", "-o", "out", "v2/p0.bmp"}, versions.folder.Root(),
                                          {.fileSizeLimit = -1,
                                           .openFiles = -1,
                                           .environment = {std::string("LD_PRELOAD=") + BMPCONV_SIGNAL_HOOK,
                                                           "BMPCONV_SIGNAL_AT=" + at + ":" + std::to_string(signal)}});
                EXPECT_EQ(run.signal, signal) << "status " << run.status;
                EXPECT_EQ(TemporaryFiles(versions.folder, "out"), Lines{});
                const std::vector<Bytes> none(kOutputEndings.size());
                const std::vector<Bytes>& expected =
                    step.newOutputs ? versions.expected[1][0] : (overEarlier ? versions.expected[0][0] : none);
                EXPECT_TRUE(OutputsOf(versions.folder, "p0") == expected);
            }
        }
    }
}

TEST(Interrupts, AKillBetweenRenamesLeavesOnlyANamedTemporaryThatTheNextRunRemoves) {
    TwoVersions versions(1, 32);
    ScratchFolder& folder = versions.folder;
    ASSERT_EQ(RunCli({"planes", "--preview", "-o", "out", "v1/p0.bmp"}, folder.Root()).status, 0);
    // Temporary files that are not provably stale: of a running process
    // (this one), of another machine, and a name that only looks alike.
    const Lines others{"bmpconv-" + Machine() + "-" + std::to_string(::getpid()) + "-0.tmp",
                       "bmpconv-elsewhere.example-1-0.tmp", "bmpconv-" + Machine() + "-x-0.tmp"};
    for (const std::string& name : others) {
        folder.Write("out/" + name, {'k'});
    }
    const ChildLimits killed{.fileSizeLimit = -1, .openFiles = -1, .environment = {std::string("LD_PRELOAD=") + BMPCONV_SIGNAL_HOOK,
                                             "BMPCONV_SIGNAL_AT=renameat:2:" + std::to_string(SIGKILL)}};
    const int process = StartCli({"planes", "--preview", "-o", "out", "v2/p0.bmp"}, folder.Root(), killed);
    const CliRun run = FinishCli(process, folder.Root());
    EXPECT_EQ(run.signal, SIGKILL);
    // The first output renamed over the earlier one, the other two still
    // at their temporary names.
    const std::vector<Bytes> outputs = OutputsOf(folder, "p0");
    EXPECT_EQ(outputs[0], versions.expected[1][0][0]);
    EXPECT_EQ(outputs[1], versions.expected[0][0][1]);
    EXPECT_EQ(outputs[2], versions.expected[0][0][2]);
    const std::string leftPrefix = "bmpconv-" + Machine() + "-" + std::to_string(process) + "-";
    Lines left;
    for (const std::string& name : TemporaryFiles(folder, "out")) {
        if (name.starts_with(leftPrefix)) {
            left.push_back(name);
        }
    }
    ASSERT_EQ(left.size(), 2U) << ::testing::PrintToString(TemporaryFiles(folder, "out"));
    EXPECT_EQ(ReadFileBytes(folder.Path("out/" + left[0])), versions.expected[1][0][1]);
    EXPECT_EQ(ReadFileBytes(folder.Path("out/" + left[1])), versions.expected[1][0][2]);

    const CliRun next = RunCli({"planes", "--preview", "-o", "out", "v2/p0.bmp"}, folder.Root());
    EXPECT_EQ(next.status, 0);
    Lines expectedNames = others;
    std::sort(expectedNames.begin(), expectedNames.end());
    EXPECT_EQ(TemporaryFiles(folder, "out"), expectedNames);
    EXPECT_TRUE(OutputsOf(folder, "p0") == versions.expected[1][0]);
}

TEST(Interrupts, AKillIntoAnEmptyFolderLeavesNoTemporary) {
    TwoVersions versions(1, 32);
    const CliRun run = RunCli({"planes", "--preview", "-o", "out", "v2/p0.bmp"}, versions.folder.Root(),
                              {.fileSizeLimit = -1,
                               .openFiles = -1,
                               .environment = {std::string("LD_PRELOAD=") + BMPCONV_SIGNAL_HOOK,
                                               "BMPCONV_SIGNAL_AT=linkat:2:" + std::to_string(SIGKILL)}});
    EXPECT_EQ(run.signal, SIGKILL);
    // Each output was an unnamed file until it was linked at its name.
    EXPECT_EQ(versions.folder.Names("out"), Lines{"p0_bitplanes.bin"});
}

TEST(Interrupts, TwentyInARowDuringAReplacingBatchLeaveNoTemporaryAndNoMixedOutputs) {
    constexpr int kPictures = 150;
    TwoVersions versions(kPictures, 128);
    ScratchFolder& folder = versions.folder;
    Lines args{"planes", "--preview", "-j", "8", "-o", "out"};
    Lines first = args;
    first.insert(first.end(), versions.files[0].begin(), versions.files[0].end());
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(RunCli(first, folder.Root()).status, 0);
    const auto whole = std::chrono::steady_clock::now() - start;

    std::minstd_rand random(19);
    int endedBySignal = 0;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int version = (round + 1) % 2;
        Lines batch = args;
        batch.insert(batch.end(), versions.files[version].begin(), versions.files[version].end());
        const int signal = std::array{SIGINT, SIGTERM, SIGHUP}[round % 3];
        const int process = StartCli(batch, folder.Root());
        std::this_thread::sleep_for(whole * std::uniform_real_distribution<double>(0.1, 0.9)(random));
        ::kill(process, signal);
        const CliRun run = FinishCli(process, folder.Root());
        endedBySignal += run.signal == signal;
        ASSERT_EQ(TemporaryFiles(folder, "out"), Lines{});
        int mixed = 0;
        for (int picture = 0; picture < kPictures; ++picture) {
            const std::vector<Bytes> outputs = OutputsOf(folder, "p" + std::to_string(picture));
            mixed += outputs != versions.expected[0][picture] && outputs != versions.expected[1][picture];
        }
        ASSERT_EQ(mixed, 0);
    }
    // Most rounds were cut short by the signal, not over before it came.
    EXPECT_GE(endedBySignal, 10);
}

}  // namespace
}  // namespace bmpconv::testing
