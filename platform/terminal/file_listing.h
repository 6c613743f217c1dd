// What the terminal file dialog shows and how it reads a typed name; no
// drawing here, so the rules can be tested on their own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace bmpconv::terminal {

// The longest path a file dialog gives back.
inline constexpr std::size_t kLongestPath = 9999;

// Case-insensitive match of a name against a dialog pattern such as "*.bmp"
// ("*" and "?" wildcards, several patterns separated by ";"). "*.*" matches
// every name, with or without a dot.
[[nodiscard]] bool MatchesFilePattern(std::string_view name, std::string_view pattern);

struct FolderEntry {
    std::string name;
    bool isFolder = false;
};

// "..", then the folder's subfolders, then its files that match the pattern,
// each group sorted by name.
[[nodiscard]] std::vector<FolderEntry> ListFolder(const std::string& folder,
                                                  std::string_view pattern);

[[nodiscard]] std::string JoinPath(std::string_view folder, std::string_view name);
[[nodiscard]] bool IsFolder(const std::string& path);
// An absolute, tidied form of a folder path ("." and ".." resolved).
[[nodiscard]] std::string CanonicalFolder(const std::string& path);
[[nodiscard]] std::string CurrentFolder();

// What Enter in the name field does with the typed text.
struct NameResolution {
    enum class Kind { Nothing, OpenFolder, Accept, PathMissing, TooLong } kind = Kind::Nothing;
    std::string path;
};
[[nodiscard]] NameResolution ResolveTypedName(const std::string& folderShown, std::string_view typed);

}  // namespace bmpconv::terminal
