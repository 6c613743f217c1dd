#include "platform/terminal/file_listing.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <memory>

namespace bmpconv::terminal {

namespace {

char Fold(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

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
            g = starGlob + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (g < glob.size() && glob[g] == '*') {
        ++g;
    }
    return g == glob.size();
}

}  // namespace

bool MatchesFilePattern(std::string_view name, std::string_view pattern) {
    while (true) {
        const auto semicolon = pattern.find(';');
        const std::string_view glob = pattern.substr(0, semicolon);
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
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    path += name;
    return path;
}

bool IsFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string CurrentFolder() {
    std::string buffer(PATH_MAX, '\0');
    if (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        return "/";
    }
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    return buffer;
}

std::string CanonicalFolder(const std::string& path) {
    struct FreeDeleter {
        void operator()(char* p) const { std::free(p); }
    };
    const std::unique_ptr<char, FreeDeleter> resolved(::realpath(path.c_str(), nullptr));
    return resolved ? std::string(resolved.get()) : path;
}

std::vector<FolderEntry> ListFolder(const std::string& folder, std::string_view pattern) {
    std::vector<FolderEntry> folders;
    std::vector<FolderEntry> files;
    struct DirCloser {
        void operator()(DIR* d) const { ::closedir(d); }
    };
    if (const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str())); dir) {
        while (const dirent* entry = ::readdir(dir.get())) {
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") {
                continue;
            }
            if (IsFolder(JoinPath(folder, name))) {
                folders.push_back({std::string(name), true});
            } else if (MatchesFilePattern(name, pattern)) {
                files.push_back({std::string(name), false});
            }
        }
    }
    const auto byName = [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; };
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
    if (IsFolder(path)) {
        return {NameResolution::Kind::OpenFolder, CanonicalFolder(path)};
    }
    if (path.size() > kLongestPath) {
        return {NameResolution::Kind::TooLong, {}};
    }
    const auto slash = path.rfind('/');
    const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
    if (!IsFolder(parent)) {
        return {NameResolution::Kind::PathMissing, {}};
    }
    return {NameResolution::Kind::Accept, std::move(path)};
}

}  // namespace bmpconv::terminal
