#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/terminal/file_listing.h"

namespace bmpconv::terminal {
namespace {

TEST(FilePattern, WildcardsIgnoreCase) {
    struct Case {
        const char* name;
        const char* pattern;
        bool matches;
    };
    const Case cases[] = {
        {"ship.bmp", "*.bmp", true},   {"SHIP.BMP", "*.bmp", true},  {"ship.bmp.bak", "*.bmp", false},
        {"ship.bin", "*.bmp", false},  {"noext", "*.*", true},       {"a.b.c", "*.*", true},
        {"x.bmp", "*.png;*.bmp", true}, {"x.gif", "*.png;*.bmp", false}, {"ab1.bin", "ab?.bin", true},
        {"ab.bin", "ab?.bin", false},  {"", "*", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchesFilePattern(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
    }
}

class TempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/bmpconv-listing-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        root_ = name;
    }
    void TearDown() override { static_cast<void>(std::system(("rm -rf '" + root_ + "'").c_str())); }
    void Touch(const std::string& name) { std::ofstream(root_ + "/" + name) << "x"; }
    std::string root_;
};

TEST_F(TempFolder, ListsParentFoldersThenMatchingFiles) {
    ASSERT_EQ(::mkdir((root_ + "/zeta").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((root_ + "/alpha.bmp").c_str(), 0755), 0);  // a folder, whatever its name
    Touch("b.BMP");
    Touch("a.bmp");
    Touch("notes.txt");
    const std::vector<FolderEntry> entries = ListFolder(root_, "*.bmp");
    std::vector<std::string> names;
    for (const FolderEntry& e : entries) {
        names.push_back(e.name + (e.isFolder ? "/" : ""));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"../", "alpha.bmp/", "zeta/", "a.bmp", "b.BMP"}));
}

TEST_F(TempFolder, TypedNamesResolveAgainstTheFolderShown) {
    ASSERT_EQ(::mkdir((root_ + "/sub").c_str(), 0755), 0);
    using Kind = NameResolution::Kind;
    EXPECT_EQ(ResolveTypedName(root_, "").kind, Kind::Nothing);
    const NameResolution folder = ResolveTypedName(root_, "sub");
    EXPECT_EQ(folder.kind, Kind::OpenFolder);
    EXPECT_EQ(folder.path, CanonicalFolder(root_ + "/sub"));
    const NameResolution plain = ResolveTypedName(root_, "new.bin");
    EXPECT_EQ(plain.kind, Kind::Accept);
    EXPECT_EQ(plain.path, root_ + "/new.bin");
    const NameResolution absolute = ResolveTypedName(root_, root_ + "/sub/x.bin");
    EXPECT_EQ(absolute.kind, Kind::Accept);
    EXPECT_EQ(absolute.path, root_ + "/sub/x.bin");
    EXPECT_EQ(ResolveTypedName(root_, "missing/x.bin").kind, Kind::PathMissing);
    EXPECT_EQ(ResolveTypedName(root_, std::string(10000, 'n')).kind, Kind::TooLong);
}

}  // namespace
}  // namespace bmpconv::terminal
