// The POSIX outputs that are put in place whole or not at all, in each of
// their ways: unnamed files where the system has them (linked from their
// descriptor, or through /proc where a process may not do that), and
// temporary names (what systems without unnamed files get).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/posix/atomic_outputs.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/cli_runner.h"

namespace bmpconv::testing {
namespace {

using posix::OutputFolder;
using posix::UnnamedFiles;
using Lines = std::vector<std::string>;

class AtomicOutputs : public ::testing::TestWithParam<UnnamedFiles> {};

TEST_P(AtomicOutputs, NewAndReplacedFilesLinksAndFolders) {
    ScratchFolder folder;
    const Bytes data(5000, 0x11), palette(512, 0x22);
    const std::vector<NamedOutput> outputs{{"a.bin", data}, {"b.bin", palette}};
    EXPECT_EQ(WriteOutputsAtomically(folder.Root(), outputs, GetParam()), OutputsWritten::All);
    EXPECT_EQ(ReadFileBytes(folder.Path("a.bin")), data);
    EXPECT_EQ(ReadFileBytes(folder.Path("b.bin")), palette);

    // Replaced, through neither a link to a file nor a dangling one.
    folder.Write("target.bin", {'t'});
    ASSERT_EQ(::unlink(folder.Path("a.bin").c_str()), 0);
    ASSERT_EQ(::symlink(folder.Path("target.bin").c_str(), folder.Path("a.bin").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere.bin", folder.Path("c.bin").c_str()), 0);
    const Bytes other(300, 0x33);
    const std::vector<NamedOutput> again{{"a.bin", other}, {"b.bin", other}, {"c.bin", other}};
    EXPECT_EQ(WriteOutputsAtomically(folder.Root() + "/", again, GetParam()), OutputsWritten::All);
    for (const char* name : {"a.bin", "b.bin", "c.bin"}) {
        struct stat info {};
        EXPECT_TRUE(::lstat(folder.Path(name).c_str(), &info) == 0 && S_ISREG(info.st_mode)) << name;
        EXPECT_EQ(ReadFileBytes(folder.Path(name)), other) << name;
    }
    EXPECT_EQ(ReadFileBytes(folder.Path("target.bin")), Bytes{'t'});
    EXPECT_EQ(folder.Names(), (Lines{"a.bin", "b.bin", "c.bin", "target.bin"}));

    // A folder at the second name: nothing changes, the first included.
    ASSERT_EQ(::mkdir(folder.Path("d.bin").c_str(), 0755), 0);
    const std::vector<NamedOutput> blocked{{"a.bin", data}, {"d.bin", data}, {"e.bin", data}};
    EXPECT_EQ(WriteOutputsAtomically(folder.Root(), blocked, GetParam()), OutputsWritten::CannotCreate);
    EXPECT_EQ(ReadFileBytes(folder.Path("a.bin")), other);
    EXPECT_EQ(folder.Names(), (Lines{"a.bin", "b.bin", "c.bin", "d.bin", "target.bin"}));

    EXPECT_EQ(WriteOutputsAtomically(folder.Path("missing"), outputs, GetParam()), OutputsWritten::CannotCreate);
}

// In a child whose file-size limit lets the first output through but not
// the second: the write fails, and neither name changes.
TEST_P(AtomicOutputs, AWriteCutShortChangesNothingAndLeavesNoTemporaryFile) {
    ScratchFolder folder;
    folder.Write("a.bin", {'o', 'l', 'd'});
    const Bytes small(100, 1), large(100000, 2);
    const std::vector<NamedOutput> outputs{{"a.bin", small}, {"b.bin", large}};
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const OutputsWritten written = WriteOutputsAtomically(folder.Root(), outputs, GetParam());
        ::_exit(written == OutputsWritten::CannotWrite ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write should fail as CannotWrite";
    EXPECT_EQ(ReadFileBytes(folder.Path("a.bin")), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(folder.Names(), Lines{"a.bin"});
}

// A folder opened once for many sets of outputs, with its listing read:
// what stood at a name when the listing was read decides before anything
// is written; what appeared there since is still never written through,
// and a folder there since still changes nothing.
TEST_P(AtomicOutputs, AFolderOpenedOnceWithItsListing) {
    ScratchFolder folder;
    folder.Write("old.bin", {'o'});
    folder.Write("target.bin", {'t'});
    ASSERT_EQ(::mkdir(folder.Path("dir.bin").c_str(), 0755), 0);
    ASSERT_EQ(::symlink(folder.Path("target.bin").c_str(), folder.Path("link.bin").c_str()), 0);
    OutputFolder opened(folder.Root(), GetParam());
    opened.ReadListing(100);
    ASSERT_TRUE(opened.Opened());

    const Bytes data(3000, 0x44);
    const std::vector<NamedOutput> outputs{{"new.bin", data}, {"old.bin", data}, {"link.bin", data}};
    EXPECT_EQ(WriteOutputsAtomically(opened, outputs), OutputsWritten::All);
    for (const char* name : {"new.bin", "old.bin", "link.bin"}) {
        struct stat info {};
        EXPECT_TRUE(::lstat(folder.Path(name).c_str(), &info) == 0 && S_ISREG(info.st_mode)) << name;
        EXPECT_EQ(ReadFileBytes(folder.Path(name)), data) << name;
    }
    EXPECT_EQ(ReadFileBytes(folder.Path("target.bin")), Bytes{'t'});

    const std::vector<NamedOutput> blocked{{"x.bin", data}, {"dir.bin", data}};
    EXPECT_EQ(WriteOutputsAtomically(opened, blocked), OutputsWritten::CannotCreate);

    // Made after the listing was read: a file is replaced, a folder refuses
    // the outputs and the one already placed at a free name goes again.
    folder.Write("late.bin", {'l'});
    ASSERT_EQ(::mkdir(folder.Path("latedir.bin").c_str(), 0755), 0);
    const std::vector<NamedOutput> overLate{{"a.bin", data}, {"late.bin", data}};
    EXPECT_EQ(WriteOutputsAtomically(opened, overLate), OutputsWritten::All);
    EXPECT_EQ(ReadFileBytes(folder.Path("late.bin")), data);
    const std::vector<NamedOutput> intoLateFolder{{"b.bin", data}, {"latedir.bin", data}};
    EXPECT_EQ(WriteOutputsAtomically(opened, intoLateFolder), OutputsWritten::CannotCreate);
    EXPECT_EQ(folder.Names(), (Lines{"a.bin", "dir.bin", "late.bin", "latedir.bin", "link.bin", "new.bin", "old.bin",
                                     "target.bin"}));
}

TEST(OutputFolderListing, KnowsEachNameOrNoneWhenTooLarge) {
    ScratchFolder folder;
    folder.Write("file.bin", {'f'});
    ASSERT_EQ(::mkdir(folder.Path("dir.bin").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("dir.bin", folder.Path("link.bin").c_str()), 0);
    using At = OutputFolder::NameAtListing;
    OutputFolder listed(folder.Root());
    EXPECT_EQ(listed.AtListing("file.bin"), At::NotListed);
    listed.ReadListing(100);
    const std::vector<std::pair<std::string, At>> cases{
        {"file.bin", At::File}, {"dir.bin", At::Folder}, {"link.bin", At::File}, {"free.bin", At::Free}};
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(listed.AtListing(name), expected) << name;
    }
    OutputFolder tooLarge(folder.Root());
    tooLarge.ReadListing(2);  // ".", ".." and three names
    EXPECT_EQ(tooLarge.AtListing("free.bin"), At::NotListed);
    OutputFolder missing(folder.Path("missing"));
    EXPECT_FALSE(missing.Opened());
    const std::vector<NamedOutput> outputs{{"a.bin", Bytes(10, 1)}};
    EXPECT_EQ(WriteOutputsAtomically(missing, outputs), OutputsWritten::CannotCreate);
}

INSTANTIATE_TEST_SUITE_P(EachWay, AtomicOutputs,
                         ::testing::Values(UnnamedFiles::WhereAvailable, UnnamedFiles::LinkedThroughProc,
                                           UnnamedFiles::Never),
                         [](const auto& param) {
                             switch (param.param) {
                                 case UnnamedFiles::Never:
                                     return std::string("TemporaryNames");
                                 case UnnamedFiles::LinkedThroughProc:
                                     return std::string("UnnamedThroughProc");
                                 case UnnamedFiles::WhereAvailable:
                                     break;
                             }
                             return std::string("Unnamed");
                         });

}  // namespace
}  // namespace bmpconv::testing
