/*
 * Lists a folder for a file dialog, finds entries by typed keys and decides what a typed name
 * leads to. ListFolder filters files through MatchesFilePattern and sorts with NaturalLess. The
 * string that TypedPrefix builds up is what FindTypedPrefix searches for in such a list.
 * ResolveTypedName builds its path with JoinPath and sorts out the cases with IsFolder. Apart from
 * TypedPrefix, nothing is kept between calls, so the file system is asked anew each time.
 */
#include "platform/terminal/file_listing.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>

namespace bmpconv::terminal {

namespace {

// ASCII letters only, whatever the locale: the same names match and sort
// alike in every locale.
char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The digit run that begins at `start`, without its leading zeros; `start`
// is moved past the run.
std::string_view DigitRun(std::string_view text, std::size_t& start) {
    // Zeros go first so that the length left over tells the size of the number: "007" leaves "7",
    // and "000" leaves an empty run, which sorts before any other number.
    while (start < text.size() && text[start] == '0') {
        ++start;
    }
    const std::size_t first = start;
    while (start < text.size() && IsDigit(text[start])) {
        ++start;
    }
    return text.substr(first, start - first);
}

// Negative, zero or positive as `a` sorts before, with or after `b`.
int NaturalCompare(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            const std::string_view runA = DigitRun(a, i);
            const std::string_view runB = DigitRun(b, j);
            // With leading zeros gone, the longer run is the larger number, and runs of equal
            // length compare digit by digit. Nothing is converted, so long runs cannot overflow:
            // "2" precedes "10" by length, "12" precedes "15" by its digits.
            if (runA.size() != runB.size()) {
                return runA.size() < runB.size() ? -1 : 1;
            }
            if (const int order = runA.compare(runB); order != 0) {
                return order;
            }
            continue;
        }
        // Compared as unsigned bytes, so that bytes from 0x80 up sort after ASCII whether or not
        // char is signed.
        const auto foldedA = static_cast<unsigned char>(Fold(a[i++]));
        const auto foldedB = static_cast<unsigned char>(Fold(b[j++]));
        if (foldedA != foldedB) {
            return foldedA < foldedB ? -1 : 1;
        }
    }
    if (i < a.size() || j < b.size()) {
        return i < a.size() ? 1 : -1;
    }
    return 0;
}

bool StartsWithFolded(std::string_view name, std::string_view prefix) {
    if (name.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (Fold(name[i]) != Fold(prefix[i])) {
            return false;
        }
    }
    return true;
}

// The first entry from `start` on, going round, whose name begins with the prefix.
std::optional<std::size_t> FindFrom(const std::vector<FolderEntry>& entries, std::size_t start,
                                    std::string_view prefix) {
    // The remainder lets `start` equal the size and begin again at the top; with no entries the
    // loop never runs, so nothing is divided by zero.
    for (std::size_t step = 0; step < entries.size(); ++step) {
        const std::size_t index = (start + step) % entries.size();
        if (StartsWithFolded(entries[index].name, prefix)) {
            return index;
        }
    }
    return std::nullopt;
}

// Iterative wildcard match with backtracking to the last "*".
bool MatchesGlob(std::string_view name, std::string_view glob) {
    std::size_t n = 0, g = 0, starGlob = std::string_view::npos, starName = 0;
    while (n < name.size()) {
        if (g < glob.size() && glob[g] == '*') {
            starGlob = g++;
            starName = n;
        } else if (g < glob.size() && (glob[g] == '?' || Fold(glob[g]) == Fold(name[n]))) {
            ++g;
            ++n;
        } else if (starGlob != std::string_view::npos) {
            // Gives the last "*" one more byte and tries the rest again. For "ab.bmp" and "*.bmp"
            // the star takes nothing, then "a", then "ab", after which ".bmp" matches.
            g = starGlob + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    // The name is used up, so what remains of the pattern may only be stars, which match nothing
    // at all.
    while (g < glob.size() && glob[g] == '*') {
        ++g;
    }
    return g == glob.size();
}

}  // namespace

bool NaturalLess(std::string_view a, std::string_view b) {
    const int order = NaturalCompare(a, b);
    // The byte order breaks ties such as "A1" and "a01", so different names never count as equal
    // and the sorted list does not depend on the order the folder is read in.
    return order != 0 ? order < 0 : a < b;
}

std::string_view TypedPrefix::Add(char byte, Clock::time_point now) {
    // A gap of exactly kPause still adds to the prefix.
    if (prefix_.empty() || now - lastKey_ > kPause) {
        prefix_.clear();
    }
    prefix_ += byte;
    lastKey_ = now;
    // A view of the member string: the next Add can change or invalidate it.
    return prefix_;
}

std::optional<std::size_t> FindTypedPrefix(const std::vector<FolderEntry>& entries, std::size_t selected,
                                           std::string_view prefix) {
    if (entries.empty() || prefix.empty()) {
        return std::nullopt;
    }
    if (prefix.size() > 1) {
        // The search includes the selected entry, so going from "a" to "ab" stays where it is if
        // that name still matches.
        if (const auto found = FindFrom(entries, selected, prefix)) {
            return found;
        }
        // A mixed prefix such as "ab" ends here without a match, while "aaa" goes on as a single
        // "a".
        if (prefix.find_first_not_of(prefix.front()) != std::string_view::npos) {
            return std::nullopt;
        }
    }
    // Starting one further on makes the selected entry the last one tried, so it stays selected if
    // it is the only match.
    return FindFrom(entries, selected + 1, prefix.substr(0, 1));
}

bool MatchesFilePattern(std::string_view name, std::string_view pattern) {
    while (true) {
        const auto semicolon = pattern.find(';');
        const std::string_view glob = pattern.substr(0, semicolon);
        // Tested apart because MatchesGlob would demand a dot in the name for "*.*".
        if (glob == "*.*" || glob == "*" || MatchesGlob(name, glob)) {
            return true;
        }
        if (semicolon == std::string_view::npos) {
            return false;
        }
        pattern.remove_prefix(semicolon + 1);
    }
}

std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string path(folder);
    // Keeps the root folder from doubling its slash: "/" and "a.bmp" give "/a.bmp".
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    path += name;
    return path;
}

bool IsFolder(const std::string& path) {
    struct stat info {};
    // stat follows symbolic links, so a link to a folder counts as a folder; a path that cannot be
    // examined does not.
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string CurrentFolder() {
    std::string buffer(PATH_MAX, '\0');
    if (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        return "/";
    }
    // Cuts the buffer down to the path, as getcwd ends it with a zero byte and the rest is
    // padding.
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    return buffer;
}

std::string CanonicalFolder(const std::string& path) {
    struct FreeDeleter {
        void operator()(char* p) const { std::free(p); }
    };
    // Given a null buffer, realpath allocates the result with malloc, hence the deleter with free.
    // If it fails, the path is returned as it came.
    const std::unique_ptr<char, FreeDeleter> resolved(::realpath(path.c_str(), nullptr));
    return resolved ? std::string(resolved.get()) : path;
}

std::vector<FolderEntry> ListFolder(const std::string& folder, std::string_view pattern) {
    std::vector<FolderEntry> folders;
    std::vector<FolderEntry> files;
    struct DirCloser {
        void operator()(DIR* d) const { ::closedir(d); }
    };
    // A folder that cannot be opened gives a list with just "..".
    if (const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str())); dir) {
        while (const dirent* entry = ::readdir(dir.get())) {
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") {
                continue;
            }
            // Folders are listed whatever the pattern, so that the user can still move through
            // them.
            if (IsFolder(JoinPath(folder, name))) {
                folders.push_back({std::string(name), true});
            } else if (MatchesFilePattern(name, pattern)) {
                files.push_back({std::string(name), false});
            }
        }
    }
    const auto byName = [](const FolderEntry& a, const FolderEntry& b) { return NaturalLess(a.name, b.name); };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    std::vector<FolderEntry> entries{{"..", true}};
    entries.insert(entries.end(), folders.begin(), folders.end());
    entries.insert(entries.end(), files.begin(), files.end());
    return entries;
}

NameResolution ResolveTypedName(const std::string& folderShown, std::string_view typed) {
    if (typed.empty()) {
        return {};
    }
    std::string path = typed.front() == '/' ? std::string(typed) : JoinPath(folderShown, typed);
    // Tested before the length and the parent, so an existing folder is opened rather than
    // accepted as a file name.
    if (IsFolder(path)) {
        return {NameResolution::Kind::OpenFolder, CanonicalFolder(path)};
    }
    if (path.size() > kLongestPath) {
        return {NameResolution::Kind::TooLong, {}};
    }
    // A slash is always found, since the path either starts with one or was joined with one. At
    // position 0 the parent is the root, which the substring would leave empty.
    const auto slash = path.rfind('/');
    const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
    if (!IsFolder(parent)) {
        return {NameResolution::Kind::PathMissing, {}};
    }
    // Only the parent was checked: the file itself need not exist.
    return {NameResolution::Kind::Accept, std::move(path)};
}

}  // namespace bmpconv::terminal
