// What the terminal file dialog shows and how it reads a typed name; no
// drawing here, so the rules can be tested on their own.
#pragma once

#include <chrono>
#include <optional>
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

// The order of names in the list: runs of digits compared by their value
// ("dir_2" before "dir_10"), other bytes without regard to ASCII case; names
// that are equal so are ordered by their bytes.
[[nodiscard]] bool NaturalLess(std::string_view a, std::string_view b);

// "..", then the folder's subfolders, then its files that match the pattern,
// each group in natural order.
[[nodiscard]] std::vector<FolderEntry> ListFolder(const std::string& folder,
                                                  std::string_view pattern);

[[nodiscard]] std::string JoinPath(std::string_view folder, std::string_view name);
[[nodiscard]] bool IsFolder(const std::string& path);
// An absolute, tidied form of a folder path ("." and ".." resolved).
[[nodiscard]] std::string CanonicalFolder(const std::string& path);
[[nodiscard]] std::string CurrentFolder();

// The prefix typed while the list has the focus: keys that follow each other
// within a second add to it, a longer pause begins a new one.
class TypedPrefix {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration kPause = std::chrono::seconds(1);

    // Adds one typed byte; the prefix with it.
    std::string_view Add(char byte, Clock::time_point now);

private:
    std::string prefix_;
    Clock::time_point lastKey_{};
};

// The entry the typed prefix selects: the first name at or after `selected`
// that begins with the prefix (ASCII case ignored), going round to the top;
// a prefix of one character starts after `selected`, so that typing it again
// goes on to the next such name, as does a run of one character repeated
// when no name begins with the whole run. None when nothing matches.
[[nodiscard]] std::optional<std::size_t> FindTypedPrefix(const std::vector<FolderEntry>& entries,
                                                         std::size_t selected, std::string_view prefix);

// What Enter in the name field does with the typed text.
struct NameResolution {
    enum class Kind { Nothing, OpenFolder, Accept, PathMissing, TooLong } kind = Kind::Nothing;
    std::string path;
};
[[nodiscard]] NameResolution ResolveTypedName(const std::string& folderShown, std::string_view typed);

}  // namespace bmpconv::terminal
