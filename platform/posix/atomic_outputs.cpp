#include "platform/posix/atomic_outputs.h"

#include "platform/posix/descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <random>
#include <vector>

namespace bmpconv::posix {

namespace {

std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    path += name;
    return path;
}

// The longest suffix of a temporary name: ".tmp-", the process, a count
// and eight hex digits.
constexpr std::size_t kLongestSuffix = 5 + 10 + 1 + 10 + 1 + 8;

// A fresh name beside `finalPath` that no file is likely to have.
std::string TemporaryNameFor(const std::string& finalPath) {
    static std::atomic<unsigned> counter{0};
    thread_local std::minstd_rand random{std::random_device{}()};
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".tmp-%ld-%u-%08lx", static_cast<long>(::getpid()), counter.fetch_add(1),
                  static_cast<unsigned long>(random()));
    return finalPath + suffix;
}

// One output on its way: a file in the output folder that is not yet at
// its name. Where the system has unnamed files (Linux O_TMPFILE) it has no
// name at all until it is linked at its own, so that nothing can be left
// behind even by a killed process, and a new output costs one entry in the
// folder instead of two. Elsewhere it is a file of a fresh temporary name,
// removed when the owner goes unless it was renamed into place.
class PendingOutput {
public:
    PendingOutput() = default;
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;
    ~PendingOutput() {
        fd_.Close();
        if (!temporaryPath_.empty()) {
            ::unlink(temporaryPath_.c_str());
        }
    }

    // Mode 0666 less the umask, as any new output gets. Never opens an
    // existing file or follows a link: an unnamed file has no name, and a
    // named one is created with O_EXCL.
    [[nodiscard]] bool Create(std::string_view folder, const std::string& finalPath, UnnamedFiles unnamed) {
#ifdef O_TMPFILE
        // An unnamed file is linked through /proc, which must be there.
        static const bool canLinkUnnamed = ::access("/proc/self/fd", X_OK) == 0;
        if (canLinkUnnamed && unnamed != UnnamedFiles::Never) {
            const std::string folderPath(folder.empty() ? "." : folder);
            fd_ = Descriptor(::open(folderPath.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
        }
        if (fd_.valid()) {
            return true;
        }
#else
        static_cast<void>(folder);
        static_cast<void>(unnamed);
#endif
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string candidate = TemporaryNameFor(finalPath);
            fd_ = Descriptor(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
            if (fd_.valid()) {
                temporaryPath_ = std::move(candidate);
                return true;
            }
            if (errno != EEXIST) {
                return false;
            }
        }
        return false;
    }

    [[nodiscard]] bool WriteAll(ByteView bytes) { return posix::WriteAll(fd_.get(), bytes); }

    // Puts the complete file at `finalPath`, replacing whatever stands
    // there (a link itself, not what it points to).
    [[nodiscard]] bool PlaceAt(const std::string& finalPath) {
        if (temporaryPath_.empty() && !LinkUnnamed(finalPath)) {
            return false;
        }
        if (!temporaryPath_.empty() && ::rename(temporaryPath_.c_str(), finalPath.c_str()) != 0) {
            return false;
        }
        temporaryPath_.clear();
        return fd_.Close();
    }

private:
    // An unnamed file goes straight to a free name; over an existing one it
    // goes to a temporary name first and is renamed from there, so that the
    // replacement is one step.
    [[nodiscard]] bool LinkUnnamed(const std::string& finalPath) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, finalPath.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string candidate = TemporaryNameFor(finalPath);
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                temporaryPath_ = std::move(candidate);
                return true;  // the caller renames it into place
            }
            if (errno != EEXIST) {
                return false;
            }
        }
        return false;
    }

    std::string temporaryPath_;  // empty for an unnamed file
    Descriptor fd_;
};

}  // namespace

OutputsWritten WriteOutputsAtomically(std::string_view folder, std::span<const NamedOutput> outputs,
                                      UnnamedFiles unnamed) {
    // What would make a placement fail after all the writing is known now:
    // a folder at an output's name, or a name too long for a temporary name
    // beside it. Then nothing is started.
    const std::string folderPath(folder.empty() ? "." : folder);
    const long longestName = ::pathconf(folderPath.c_str(), _PC_NAME_MAX);
    std::vector<std::string> finalPaths;
    finalPaths.reserve(outputs.size());
    for (const NamedOutput& output : outputs) {
        finalPaths.push_back(JoinPath(folder, output.name));
        struct stat info {};
        const bool isFolder = ::lstat(finalPaths.back().c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        const bool tooLong = longestName > 0 && static_cast<long>(output.name.size() + kLongestSuffix) > longestName;
        if (isFolder || tooLong) {
            return OutputsWritten::CannotCreate;
        }
    }
    std::vector<PendingOutput> pending(outputs.size());
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        if (!pending[i].Create(folder, finalPaths[i], unnamed)) {
            return OutputsWritten::CannotCreate;
        }
        if (!pending[i].WriteAll(outputs[i].bytes)) {
            return OutputsWritten::CannotWrite;
        }
    }
    // Should a placement still fail, the outputs placed at names where
    // nothing stood are taken away again.
    std::vector<const std::string*> placedAtFreeNames;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        struct stat info {};
        const bool nameWasFree = ::lstat(finalPaths[i].c_str(), &info) != 0;
        if (!pending[i].PlaceAt(finalPaths[i])) {
            for (const std::string* path : placedAtFreeNames) {
                ::unlink(path->c_str());
            }
            return OutputsWritten::CannotCreate;
        }
        if (nameWasFree) {
            placedAtFreeNames.push_back(&finalPaths[i]);
        }
    }
    return OutputsWritten::All;
}

}  // namespace bmpconv::posix
