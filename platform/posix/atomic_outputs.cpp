#include "platform/posix/atomic_outputs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <random>
#include <vector>

namespace bmpconv::posix {

namespace {

// The longest suffix of a temporary name: ".tmp-", the process, a count
// and eight hex digits.
constexpr std::size_t kLongestSuffix = 5 + 10 + 1 + 10 + 1 + 8;

// A fresh name beside `name` that no file is likely to have.
std::string TemporaryNameFor(const std::string& name) {
    static std::atomic<unsigned> counter{0};
    thread_local std::minstd_rand random{std::random_device{}()};
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".tmp-%ld-%u-%08lx", static_cast<long>(::getpid()), counter.fetch_add(1),
                  static_cast<unsigned long>(random()));
    return name + suffix;
}

#ifdef O_PATH
// Enough for every step relative to the folder, and needs no read access.
constexpr int kFolderOpenFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

enum class Placement { Failed, AtFreeName, OverEarlier };

// One output on its way: a file in the output folder that is not yet at
// its name. Where the system has unnamed files (Linux O_TMPFILE) it has no
// name at all until it is linked at its own, so that nothing can be left
// behind even by a killed process, and a new output costs one entry in the
// folder instead of two. Elsewhere it is a file of a fresh temporary name,
// removed when the owner goes unless it was renamed into place.
class PendingOutput {
public:
    explicit PendingOutput(OutputFolder& folder) : folder_(folder) {}
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;
    ~PendingOutput() {
        fd_.Close();
        if (!temporaryName_.empty()) {
            ::unlinkat(folder_.Fd(), temporaryName_.c_str(), 0);
        }
    }

    // Mode 0666 less the umask, as any new output gets. Never opens an
    // existing file or follows a link: an unnamed file has no name, and a
    // named one is created with O_EXCL.
    [[nodiscard]] bool Create(const std::string& name) {
#ifdef O_TMPFILE
        if (folder_.TriesUnnamed()) {
            fd_ = Descriptor(::openat(folder_.Fd(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
            if (fd_.valid()) {
                unnamed_ = true;
                return true;
            }
            // A kernel or file system without unnamed files says so once;
            // any other refusal is tried again under a name.
            if (errno == EOPNOTSUPP || errno == EISDIR) {
                folder_.UnnamedUnsupported();
            }
        }
#endif
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string candidate = TemporaryNameFor(name);
            fd_ = Descriptor(::openat(folder_.Fd(), candidate.c_str(),
                                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
            if (fd_.valid()) {
                temporaryName_ = std::move(candidate);
                return true;
            }
            if (errno != EEXIST) {
                return false;
            }
        }
        return false;
    }

    [[nodiscard]] bool WriteAll(ByteView bytes) { return posix::WriteAll(fd_.get(), bytes); }

    // Puts the complete file at `name`, replacing whatever stands there (a
    // link itself, not what it points to). `nameTaken`: something stood at
    // the name when the outputs were checked.
    [[nodiscard]] Placement PlaceAt(const std::string& name, bool nameTaken) {
        Placement placement = nameTaken ? Placement::OverEarlier : Placement::AtFreeName;
        // Held until the placement is done, so that the earlier file, once
        // replaced, is let go of here and not inside the rename: the last
        // release of a file frees its blocks (on a file system mounted with
        // `discard` waiting for the device), and inside the rename that
        // happens under the folder's lock, which every other job's
        // placement needs. O_PATH opens nothing for reading or writing.
        const Descriptor earlier = nameTaken ? HoldEarlier(name) : Descriptor();
        if (unnamed_) {
            // Straight to a free name; over an existing one through a
            // temporary name and a rename, so that the replacement is one step.
            if (!nameTaken && Link(name)) {
                return Closed(Placement::AtFreeName);
            }
            if (!nameTaken && errno != EEXIST) {
                return Placement::Failed;
            }
            if (!LinkAtTemporaryName(name)) {
                return Placement::Failed;
            }
            placement = Placement::OverEarlier;
        }
        if (placement == Placement::AtFreeName) {
            placement = RenameToFreeName(name);
        } else if (::renameat(folder_.Fd(), temporaryName_.c_str(), folder_.Fd(), name.c_str()) != 0) {
            placement = Placement::Failed;
        }
        if (placement == Placement::Failed) {
            return placement;
        }
        temporaryName_.clear();
        return Closed(placement);
    }

private:
    // A named temporary file to a name that was free when checked: where
    // the system can, only if it still is, so that a file someone put
    // there since is known as replaced (and never removed again).
    Placement RenameToFreeName(const std::string& name) {
        const int folderFd = folder_.Fd();
#ifdef RENAME_NOREPLACE
        if (::renameat2(folderFd, temporaryName_.c_str(), folderFd, name.c_str(), RENAME_NOREPLACE) == 0) {
            return Placement::AtFreeName;
        }
        if (errno != EEXIST && errno != EINVAL && errno != ENOSYS) {
            return Placement::Failed;
        }
        const Placement placement = errno == EEXIST ? Placement::OverEarlier : Placement::AtFreeName;
#else
        const Placement placement = Placement::AtFreeName;
#endif
        return ::renameat(folderFd, temporaryName_.c_str(), folderFd, name.c_str()) == 0 ? placement
                                                                                         : Placement::Failed;
    }

    [[nodiscard]] Descriptor HoldEarlier(const std::string& name) const {
#ifdef O_PATH
        return Descriptor(::openat(folder_.Fd(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
#else
        static_cast<void>(name);
        return Descriptor();
#endif
    }

    Placement Closed(Placement placement) { return fd_.Close() ? placement : Placement::Failed; }

    // Links the unnamed file at `name`: from its descriptor where the
    // process may do that, otherwise through /proc. False with errno set
    // when the link was refused.
    [[nodiscard]] bool Link(const std::string& name) {
#ifdef AT_EMPTY_PATH
        if (folder_.LinksFromDescriptor()) {
            if (::linkat(fd_.get(), "", folder_.Fd(), name.c_str(), AT_EMPTY_PATH) == 0) {
                return true;
            }
            // Without the right to link from a descriptor the system
            // answers ENOENT (older kernels) or EPERM; every later file of
            // the folder goes through /proc at once.
            if (errno != ENOENT && errno != EPERM && errno != EINVAL) {
                return false;
            }
            folder_.LinkFromDescriptorRefused();
        }
#endif
        const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
        return ::linkat(AT_FDCWD, self.c_str(), folder_.Fd(), name.c_str(), AT_SYMLINK_FOLLOW) == 0;
    }

    [[nodiscard]] bool LinkAtTemporaryName(const std::string& name) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string candidate = TemporaryNameFor(name);
            if (Link(candidate)) {
                temporaryName_ = std::move(candidate);
                return true;
            }
            if (errno != EEXIST) {
                return false;
            }
        }
        return false;
    }

    OutputFolder& folder_;
    std::string temporaryName_;  // empty for an unnamed file
    bool unnamed_ = false;
    Descriptor fd_;
};

}  // namespace

OutputFolder::OutputFolder(std::string_view path, UnnamedFiles unnamed) {
    const std::string folderPath(path.empty() ? "." : path);
    fd_ = Descriptor(::open(folderPath.c_str(), kFolderOpenFlags));
    if (!fd_.valid()) {
        return;
    }
    longestName_ = std::max(0L, ::fpathconf(fd_.get(), _PC_NAME_MAX));
#ifdef O_TMPFILE
    // An unnamed file can always be linked through /proc, which must be
    // there; linking it from its descriptor is the quicker way, tried first.
    const bool procThere = ::access("/proc/self/fd", X_OK) == 0;
    triesUnnamed_ = unnamed != UnnamedFiles::Never && procThere;
    linksFromDescriptor_ = unnamed == UnnamedFiles::WhereAvailable;
#else
    static_cast<void>(unnamed);
#endif
}

void OutputFolder::ReadListing(std::size_t mostEntries) {
    if (!fd_.valid()) {
        return;
    }
    const int listingFd = ::openat(fd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = listingFd >= 0 ? ::fdopendir(listingFd) : nullptr;
    if (listing == nullptr) {
        if (listingFd >= 0) {
            ::close(listingFd);
        }
        return;
    }
    std::unordered_map<std::string, bool> names;
    bool complete = true;
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
        if (names.size() >= mostEntries) {
            complete = false;
            break;
        }
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat info {};
            isFolder = ::fstatat(fd_.get(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
        }
        names.emplace(entry->d_name, isFolder);
    }
    complete = complete && errno == 0;
    ::closedir(listing);
    if (complete) {
        listedNames_ = std::move(names);
        listed_ = true;
    }
}

OutputFolder::NameAtListing OutputFolder::AtListing(const std::string& name) const {
    if (!listed_) {
        return NameAtListing::NotListed;
    }
    const auto found = listedNames_.find(name);
    if (found == listedNames_.end()) {
        return NameAtListing::Free;
    }
    return found->second ? NameAtListing::Folder : NameAtListing::File;
}

OutputsWritten WriteOutputsAtomically(OutputFolder& folder, std::span<const NamedOutput> outputs) {
    if (!folder.Opened()) {
        return OutputsWritten::CannotCreate;
    }
    // What would make a placement fail after all the writing is known now:
    // a folder at an output's name, or a name too long for a temporary name
    // beside it. Then nothing is started. Whether each name is taken decides
    // how its output is placed.
    std::vector<bool> nameTaken(outputs.size());
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const std::string& name = outputs[i].name;
        if (folder.LongestName() > 0 && static_cast<long>(name.size() + kLongestSuffix) > folder.LongestName()) {
            return OutputsWritten::CannotCreate;
        }
        OutputFolder::NameAtListing atName = folder.AtListing(name);
        if (atName == OutputFolder::NameAtListing::NotListed) {
            struct stat info {};
            atName = ::fstatat(folder.Fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0
                         ? OutputFolder::NameAtListing::Free
                         : (S_ISDIR(info.st_mode) ? OutputFolder::NameAtListing::Folder
                                                  : OutputFolder::NameAtListing::File);
        }
        if (atName == OutputFolder::NameAtListing::Folder) {
            return OutputsWritten::CannotCreate;
        }
        nameTaken[i] = atName == OutputFolder::NameAtListing::File;
    }
    std::deque<PendingOutput> pending;  // each stays where it was made
    for (const NamedOutput& output : outputs) {
        pending.emplace_back(folder);
        if (!pending.back().Create(output.name)) {
            return OutputsWritten::CannotCreate;
        }
        if (!pending.back().WriteAll(output.bytes)) {
            return OutputsWritten::CannotWrite;
        }
    }
    // Should a placement still fail, the outputs placed at names where
    // nothing stood are taken away again.
    std::vector<const std::string*> placedAtFreeNames;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const Placement placement = pending[i].PlaceAt(outputs[i].name, nameTaken[i]);
        if (placement == Placement::Failed) {
            for (const std::string* name : placedAtFreeNames) {
                ::unlinkat(folder.Fd(), name->c_str(), 0);
            }
            return OutputsWritten::CannotCreate;
        }
        if (placement == Placement::AtFreeName) {
            placedAtFreeNames.push_back(&outputs[i].name);
        }
    }
    return OutputsWritten::All;
}

OutputsWritten WriteOutputsAtomically(std::string_view folder, std::span<const NamedOutput> outputs,
                                      UnnamedFiles unnamed) {
    OutputFolder opened(folder, unnamed);
    return WriteOutputsAtomically(opened, outputs);
}

}  // namespace bmpconv::posix
