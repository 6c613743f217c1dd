/*
 * Opens a source or an output by path, checks what was opened, and hands it out as an object that
 * owns the descriptor. The checks use fstat on the open descriptor rather than the path, so they
 * are about the very file the transfers will use. A local Descriptor holds the number meanwhile,
 * so that each early return closes it, and release passes it on once every check is met.
 */
#include "platform/posix/posix_files.h"

#include "platform/posix/descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace bmpconv::posix {

namespace {

// Opened with O_NONBLOCK so that a FIFO cannot stall the open; blocking mode
// is restored for the transfer itself.
bool ClearNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    // Only the one flag is dropped; the others are written back as they were read.
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

class PosixSourceFile final : public SourceFile {
public:
    PosixSourceFile(int fd, std::uint64_t length) : fd_(fd), length_(length) {}

    std::uint64_t Length() override { return length_; }

    bool ReadExactly(std::span<std::uint8_t> destination) override {
        return posix::ReadExactly(fd_.get(), destination);
    }

private:
    Descriptor fd_;
    // The size fstat gave at opening; the file growing or shrinking later does not change it.
    std::uint64_t length_;
};

class PosixOutputFile final : public OutputFile {
public:
    PosixOutputFile(int fd, std::string path, bool removable)
        : fd_(fd), path_(std::move(path)), removable_(removable) {}

    bool WriteAll(ByteView bytes) override { return posix::WriteAll(fd_.get(), bytes); }

    void CloseAndRemove() override {
        fd_.Close();
        if (removable_) {
            ::unlink(path_.c_str());  // only ever a regular file we emptied
        }
    }

private:
    Descriptor fd_;
    std::string path_;
    // False for a device or a FIFO, whose name must stay when the output is given up.
    bool removable_;
};

}  // namespace

std::unique_ptr<SourceFile> OpenSourceFile(std::string_view path) {
    if (path.empty()) {
        return nullptr;
    }
    const std::string name(path);
    Descriptor fd(::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info {};
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        !ClearNonBlocking(fd.get())) {
        return nullptr;
    }
    return std::make_unique<PosixSourceFile>(fd.release(), static_cast<std::uint64_t>(info.st_size));
}

std::unique_ptr<OutputFile> CreateOutputFile(std::string_view path) {
    if (path.empty()) {
        return nullptr;
    }
    std::string name(path);
    Descriptor fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                         0666));
    struct stat info {};
    // Only a folder is turned away by its kind, so an output, unlike a source, may be a device
    // such as /dev/null.
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || S_ISDIR(info.st_mode) ||
        !ClearNonBlocking(fd.get())) {
        return nullptr;
    }
    const bool regular = S_ISREG(info.st_mode);
    return std::make_unique<PosixOutputFile>(fd.release(), std::move(name), regular);
}

}  // namespace bmpconv::posix
