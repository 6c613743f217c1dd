/*
 * Runs tables of strings through the helpers that take a base name from a path, split a dialog's
 * default file into folder and name, and cut a filter pattern into pairs. The first two take a
 * path convention, and several rows show the same kind of text read differently under each.
 */
#include <gtest/gtest.h>

#include "core/paths.h"

namespace bmpconv::testing {
namespace {

TEST(BaseName, BothConventions) {
    struct Case {
        const char* path;
        PathConvention paths;
        const char* base;
    };
    // The base name runs from the last separator to the first dot after it, so my.logo.bmp gives
    // my and a dot in a folder name does no harm. Under the Windows convention a quote ends the
    // name too.
    const Case cases[] = {
        {"D:\\pics\\title.bmp", kWindowsPaths, "title"},
        {"D:\\pics\\my.logo.bmp", kWindowsPaths, "my"},
        {"D:\\pics.old\\logo", kWindowsPaths, "logo"},
        {"D:\\pics\\.bmp", kWindowsPaths, ""},
        {"D:/pics/title.bmp", kWindowsPaths, "D:/pics/title"},  // a forward slash is no separator there
        {"\"D:\\pics\\x.bmp\" extra", kWindowsPaths, "x"},
        {"C:\\a\"b.bmp", kWindowsPaths, "a"},
        {"", kWindowsPaths, ""},
        {"/pics.old/my.logo.bmp", kPosixPaths, "my"},
        {"/pics/back\\slash.bmp", kPosixPaths, "back\\slash"},
        {"/pics/.hidden", kPosixPaths, ""},
        {"/pics/noext", kPosixPaths, "noext"},
        {"ship.bmp", kPosixPaths, "ship"},
        {"", kPosixPaths, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TakeBaseName(c.path, c.paths), c.base) << c.path;
    }
}

TEST(SplitDefaultFile, FolderAndUsableName) {
    struct Case {
        const char* defaultFile;
        PathConvention paths;
        const char* folder;
        const char* name;
    };
    // A character the convention does not allow empties the proposed name; it is not replaced or
    // cut out. Under Windows a slash is such a character and no separator, so a/b gives neither
    // folder nor name.
    const Case cases[] = {
        {"ship_tiles.bin", kWindowsPaths, "", "ship_tiles.bin"},
        {"C:\\out\\ship.bin", kWindowsPaths, "C:\\out", "ship.bin"},
        {"C:\\out\\", kWindowsPaths, "C:\\out", ""},
        {"", kWindowsPaths, "", ""},
        {"a:b.bin", kWindowsPaths, "", ""},
        {"a*b", kWindowsPaths, "", ""},
        {"a/b", kWindowsPaths, "", ""},
        {"tab\there", kWindowsPaths, "", ""},
        {"a:b.bin", kPosixPaths, "", "a:b.bin"},
        {"/out/ship.bin", kPosixPaths, "/out", "ship.bin"},
        {"back\\slash.bin", kPosixPaths, "", "back\\slash.bin"},
        {"bell\a.bin", kPosixPaths, "", ""},
    };
    for (const Case& c : cases) {
        const DefaultFileParts parts = SplitDefaultFile(c.defaultFile, c.paths);
        EXPECT_EQ(parts.initialFolder, c.folder) << c.defaultFile;
        EXPECT_EQ(parts.proposedName, c.name) << c.defaultFile;
    }
}

TEST(FileFilters, PairsFromThePattern) {
    const std::vector<FileFilter> filters = ParseFileFilters("BMP files (.bmp)|*.bmp|All Files(*.*)|*.*");
    ASSERT_EQ(filters.size(), 2U);
    EXPECT_EQ(filters[0].description, "BMP files (.bmp)");
    EXPECT_EQ(filters[0].pattern, "*.bmp");
    EXPECT_EQ(filters[1].description, "All Files(*.*)");
    EXPECT_EQ(filters[1].pattern, "*.*");
    // Only whole pairs count: a description with no pattern after it is dropped, so three parts
    // give one filter.
    EXPECT_EQ(ParseFileFilters("lonely").size(), 0U);
    EXPECT_EQ(ParseFileFilters("a|b|c").size(), 1U);
}

}  // namespace
}  // namespace bmpconv::testing
