/*
 * Checks folder listing on two levels. The first four tests need no disk: they fix pattern
 * matching, name order, how typed keys build a prefix and which entry that prefix selects. The
 * remaining tests use a fixture that makes a temporary folder, fill it, and compare what
 * ListFolder and ResolveTypedName return. Pattern matching and natural order, tested alone at
 * first, meet again in those listings.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
    // A pattern has to cover the whole name, so *.bmp refuses ship.bmp.bak. Semicolons separate
    // alternatives, and one match is enough. *.* also takes noext, which has no dot, while ? needs
    // exactly one character.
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

TEST(NaturalOrder, DigitRunsByValueOtherwiseIgnoringCase) {
    // a01 and a1 tie in value yet keep a fixed order. The run of 30 digits is too long for a
    // 64-bit integer and must still follow 99. The last name starts with byte 0xC3, which sorts
    // after ASCII only if bytes compare as unsigned.
    const std::vector<std::string> expected = {
        "9", "10", "A", "a01", "a1", "b", "dir_1", "dir_2", "Dir_3", "dir_10", "file", "file1", "File02",
        "file10", "n99", "n123456789012345678901234567890", "x9y9", "x9y10", "\xC3\xA9"};
    std::vector<std::string> names = expected;
    std::reverse(names.begin(), names.end());
    std::sort(names.begin(), names.end(), NaturalLess);
    EXPECT_EQ(names, expected);
    // Equal but for their bytes: ordered, both ways round.
    EXPECT_TRUE(NaturalLess("a01", "a1"));
    EXPECT_FALSE(NaturalLess("a1", "a01"));
    // std::sort needs a comparison that is false for equal names.
    EXPECT_FALSE(NaturalLess("same", "same"));
}

TEST(TypedPrefix, KeysWithinASecondOfEachOtherFormOnePrefix) {
    using namespace std::chrono_literals;
    struct Key {
        char byte;
        std::chrono::milliseconds at;
        const char* prefix;
    };
    // The gap counts from the previous key, not the first: c comes 1400 ms after a but 900 ms
    // after b, so it joins. d follows c by 1100 ms and starts afresh.
    const Key keys[] = {
        {'a', 0ms, "a"},     {'b', 500ms, "ab"}, {'c', 1400ms, "abc"},  // each within a second of the last
        {'d', 2500ms, "d"},  {'e', 3500ms, "de"},                       // a pause of more, then exactly one
    };
    TypedPrefix typed;
    const TypedPrefix::Clock::time_point start{std::chrono::hours(1)};
    for (const Key& key : keys) {
        EXPECT_EQ(typed.Add(key.byte, start + key.at), key.prefix) << key.at.count() << " ms";
    }
}

TEST(TypedPrefix, FindsTheNextNameThatBeginsWithIt) {
    // The table below refers to positions in this list: Beta is 2, bravo 3, b2 4.
    std::vector<FolderEntry> entries;
    for (const char* name : {"..", "alpha", "Beta", "bravo", "b2", "charlie", "\xE6\x97\xA5\xE6\x9C\xAC"}) {
        entries.push_back({name, false});
    }
    struct Case {
        std::size_t selected;
        std::string prefix;
        std::optional<std::size_t> found;
    };
    const Case cases[] = {
        {0, "b", 2},   // case ignored
        {2, "b", 3},   // one character goes on from the selection
        {4, "b", 2},   // and round to the top
        {2, "br", 3},  {3, "br", 3},  // a longer prefix may stay where it is
        {5, "ALP", 1},
        {2, "bb", 3},  // one letter repeated goes on when no name begins with the run
        {0, "x", std::nullopt},
        {0, "bx", std::nullopt},
        {0, "\xE6\x97\xA5", 6},
        {3, "..", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindTypedPrefix(entries, c.selected, c.prefix), c.found) << c.prefix << " from " << c.selected;
    }
    EXPECT_EQ(FindTypedPrefix({}, 0, "a"), std::nullopt);
}

class TempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so the name must be a writable array.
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
    // zeta/ is listed although it does not match, since the pattern filters files alone.
    EXPECT_EQ(names, (std::vector<std::string>{"../", "alpha.bmp/", "zeta/", "a.bmp", "b.BMP"}));
}

TEST_F(TempFolder, ListsFoldersAndFilesInNaturalOrder) {
    for (const char* folder : {"dir_10", "dir_2", "Dir_1"}) {
        ASSERT_EQ(::mkdir((root_ + "/" + folder).c_str(), 0755), 0);
    }
    Touch("pic10.BMP");
    Touch("pic9.bmp");
    Touch("Pic1.bmp");
    std::vector<std::string> names;
    for (const FolderEntry& e : ListFolder(root_, "*.bmp")) {
        names.push_back(e.name + (e.isFolder ? "/" : ""));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"../", "Dir_1/", "dir_2/", "dir_10/", "Pic1.bmp", "pic9.bmp",
                                               "pic10.BMP"}));
}

TEST_F(TempFolder, TypedNamesResolveAgainstTheFolderShown) {
    ASSERT_EQ(::mkdir((root_ + "/sub").c_str(), 0755), 0);
    using Kind = NameResolution::Kind;
    EXPECT_EQ(ResolveTypedName(root_, "").kind, Kind::Nothing);
    const NameResolution folder = ResolveTypedName(root_, "sub");
    EXPECT_EQ(folder.kind, Kind::OpenFolder);
    // An opened folder comes back in canonical form, whereas the accepted file paths below keep
    // root_ as it was given.
    EXPECT_EQ(folder.path, CanonicalFolder(root_ + "/sub"));
    const NameResolution plain = ResolveTypedName(root_, "new.bin");
    EXPECT_EQ(plain.kind, Kind::Accept);
    EXPECT_EQ(plain.path, root_ + "/new.bin");
    const NameResolution absolute = ResolveTypedName(root_, root_ + "/sub/x.bin");
    EXPECT_EQ(absolute.kind, Kind::Accept);
    EXPECT_EQ(absolute.path, root_ + "/sub/x.bin");
    EXPECT_EQ(ResolveTypedName(root_, "missing/x.bin").kind, Kind::PathMissing);
    // Linux allows 255 bytes in a name and 4096 in a path, so this exceeds both.
    EXPECT_EQ(ResolveTypedName(root_, std::string(10000, 'n')).kind, Kind::TooLong);
}

}  // namespace
}  // namespace bmpconv::terminal
