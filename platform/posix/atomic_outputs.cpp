#include "platform/posix/atomic_outputs.h"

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

// A temporary file in the output folder: removed when the owner goes unless
// it was renamed into place.
class TemporaryFile {
public:
    TemporaryFile() = default;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    TemporaryFile(TemporaryFile&& other) noexcept : path_(std::move(other.path_)), fd_(other.fd_) {
        other.path_.clear();
        other.fd_ = -1;
    }
    ~TemporaryFile() {
        CloseDescriptor();
        if (!path_.empty()) {
            ::unlink(path_.c_str());
        }
    }

    // A new file of a fresh name beside `finalPath`: O_EXCL, so neither an
    // existing file nor a link is ever opened. Mode 0666 less the umask, as
    // any new output gets.
    [[nodiscard]] bool Create(const std::string& finalPath) {
        static std::atomic<unsigned> counter{0};
        thread_local std::minstd_rand random{std::random_device{}()};
        for (int attempt = 0; attempt < 100; ++attempt) {
            char suffix[48];
            std::snprintf(suffix, sizeof suffix, ".tmp-%ld-%u-%08lx", static_cast<long>(::getpid()),
                          counter.fetch_add(1), static_cast<unsigned long>(random()));
            std::string candidate = finalPath + suffix;
            const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd >= 0) {
                fd_ = fd;
                path_ = std::move(candidate);
                return true;
            }
            if (errno != EEXIST) {
                return false;
            }
        }
        return false;
    }

    [[nodiscard]] bool WriteAllAndClose(ByteView bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t put = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (put < 0 && errno == EINTR) {
                continue;
            }
            if (put <= 0) {
                return false;
            }
            done += static_cast<std::size_t>(put);
        }
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

    // Renames the file over `finalPath`; it is then no longer removed.
    [[nodiscard]] bool RenameTo(const std::string& finalPath) {
        if (::rename(path_.c_str(), finalPath.c_str()) != 0) {
            return false;
        }
        path_.clear();
        return true;
    }

private:
    void CloseDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

    std::string path_;
    int fd_ = -1;
};

std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    path += name;
    return path;
}

}  // namespace

OutputsWritten WriteOutputsAtomically(std::string_view folder, std::span<const NamedOutput> outputs) {
    std::vector<TemporaryFile> temporaries(outputs.size());
    std::vector<std::string> finalPaths;
    finalPaths.reserve(outputs.size());
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        finalPaths.push_back(JoinPath(folder, outputs[i].name));
        if (!temporaries[i].Create(finalPaths[i])) {
            return OutputsWritten::CannotCreate;
        }
        if (!temporaries[i].WriteAllAndClose(outputs[i].bytes)) {
            return OutputsWritten::CannotWrite;
        }
    }
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        if (!temporaries[i].RenameTo(finalPaths[i])) {
            return OutputsWritten::CannotCreate;
        }
    }
    return OutputsWritten::All;
}

bool IsFolder(std::string_view path) {
    struct stat info {};
    return ::stat(std::string(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace bmpconv::posix
