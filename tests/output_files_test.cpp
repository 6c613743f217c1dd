// A file's outputs put in place together, in-process: new and replaced
// files, links and folders at their names, a write cut short, and a folder
// held for a batch while names come and go in it (what it held at the
// start decides how an output is made, never what it ends as).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bmpconv/output_files.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/cli_runner.h"

namespace bmpconv::testing {
namespace {

using cli::NamedOutput;
using cli::OutputFolder;
using cli::OutputsWritten;
using Lines = std::vector<std::string>;
using Outcome = OutputsWritten::Outcome;

Outcome Write(const std::string& folder, const std::vector<NamedOutput>& outputs) {
    OutputFolder opened(folder);
    return cli::WriteOutputs(opened, outputs).outcome;
}

bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

TEST(OutputFiles, NewAndReplacedFilesLinksAndFolders) {
    ScratchFolder folder;
    const Bytes data(5000, 0x11), palette(512, 0x22);
    EXPECT_EQ(Write(folder.Root(), {{"a.bin", data}, {"b.bin", palette}}), Outcome::All);
    EXPECT_EQ(ReadFileBytes(folder.Path("a.bin")), data);
    EXPECT_EQ(ReadFileBytes(folder.Path("b.bin")), palette);

    // Replaced, through neither a link to a file nor a dangling one.
    folder.Write("target.bin", {'t'});
    ASSERT_EQ(::unlink(folder.Path("a.bin").c_str()), 0);
    ASSERT_EQ(::symlink(folder.Path("target.bin").c_str(), folder.Path("a.bin").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere.bin", folder.Path("c.bin").c_str()), 0);
    const Bytes other(300, 0x33);
    EXPECT_EQ(Write(folder.Root() + "/", {{"a.bin", other}, {"b.bin", other}, {"c.bin", other}}), Outcome::All);
    for (const char* name : {"a.bin", "b.bin", "c.bin"}) {
        EXPECT_TRUE(IsRegularFile(folder.Path(name))) << name;
        EXPECT_EQ(ReadFileBytes(folder.Path(name)), other) << name;
    }
    EXPECT_EQ(ReadFileBytes(folder.Path("target.bin")), Bytes{'t'});
    EXPECT_EQ(folder.Names(), (Lines{"a.bin", "b.bin", "c.bin", "target.bin"}));

    // A folder at the second name: nothing changes, neither the earlier
    // file at the first nor the free third name.
    ASSERT_EQ(::mkdir(folder.Path("d.bin").c_str(), 0755), 0);
    OutputFolder opened(folder.Root());
    const std::vector<NamedOutput> blocked{{"a.bin", data}, {"d.bin", data}, {"e.bin", data}};
    const OutputsWritten written = cli::WriteOutputs(opened, blocked);
    EXPECT_EQ(written.outcome, Outcome::CannotCreate);
    EXPECT_EQ(written.path, folder.Root() + "/d.bin");
    EXPECT_EQ(written.reason, "Is a directory");
    EXPECT_EQ(ReadFileBytes(folder.Path("a.bin")), other);
    EXPECT_EQ(folder.Names(), (Lines{"a.bin", "b.bin", "c.bin", "d.bin", "target.bin"}));
}

// In a child whose file-size limit lets the first output through but not
// the second: the write fails, and neither name changes.
TEST(OutputFiles, AWriteCutShortChangesNothingAndLeavesNoTemporaryFile) {
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "over an earlier file" : "into an empty folder");
        ScratchFolder folder;
        if (earlier) {
            folder.Write("b.bin", {'o', 'l', 'd'});
        }
        const Bytes small(100, 1), large(100000, 2);
        const pid_t child = ::fork();
        if (child == 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{4096, 4096};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::_exit(Write(folder.Root(), {{"a.bin", small}, {"b.bin", large}}) == Outcome::CannotWrite ? 0 : 1);
        }
        int status = -1;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write should fail as CannotWrite";
        EXPECT_EQ(folder.Names(), earlier ? Lines{"b.bin"} : Lines{});
        if (earlier) {
            EXPECT_EQ(ReadFileBytes(folder.Path("b.bin")), (Bytes{'o', 'l', 'd'}));
        }
    }
}

TEST(OutputFiles, NamesThatComeAndGoAfterTheFolderWasOpenedAreStillTakenRightly) {
    ScratchFolder folder;
    folder.Write("gone.bin", {'g'});
    folder.Write("kept.bin", {'k'});
    OutputFolder opened(folder.Root());
    ASSERT_EQ(::unlink(folder.Path("gone.bin").c_str()), 0);
    folder.Write("late.bin", {'l'});
    ASSERT_EQ(::mkdir(folder.Path("latedir.bin").c_str(), 0755), 0);
    const Bytes data(3000, 0x44);
    const std::vector<NamedOutput> outputs{{"new.bin", data}, {"gone.bin", data}, {"late.bin", data},
                                           {"kept.bin", data}};
    EXPECT_EQ(cli::WriteOutputs(opened, outputs).outcome, Outcome::All);
    for (const NamedOutput& output : outputs) {
        EXPECT_TRUE(IsRegularFile(folder.Path(output.name))) << output.name;
        EXPECT_EQ(ReadFileBytes(folder.Path(output.name)), data) << output.name;
    }
    // A folder made since refuses its output; the earlier file and the free
    // name beside it stay as they were.
    const Bytes other(5, 5);
    const std::vector<NamedOutput> intoLateFolder{{"other.bin", data}, {"kept.bin", other}, {"latedir.bin", data}};
    EXPECT_EQ(cli::WriteOutputs(opened, intoLateFolder).outcome, Outcome::CannotCreate);
    EXPECT_EQ(ReadFileBytes(folder.Path("kept.bin")), data);
    EXPECT_EQ(folder.Names(), (Lines{"gone.bin", "kept.bin", "late.bin", "latedir.bin", "new.bin"}));
}

}  // namespace
}  // namespace bmpconv::testing
