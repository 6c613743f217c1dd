#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "bmpconv/fault_text.h"
#include "bmpconv/system_files.h"
#include "core/page_memory.h"
#include "core/paths.h"
#include "platform/posix/descriptor.h"

namespace bmpconv::cli {

std::vector<std::string> CommandLineArguments(int argc, char** argv) { return {argv, argv + argc}; }

void UseUtf8Console() {}

std::string SystemErrorText() { return std::generic_category().message(errno); }

namespace {

class OpenedSource final : public SourceFile {
public:
    OpenedSource(posix::Descriptor fd, std::uint64_t length) : fd_(std::move(fd)), length_(length) {}
    std::uint64_t Length() override { return length_; }
    bool ReadExactly(std::span<std::uint8_t> destination) override {
        return posix::ReadExactly(fd_.get(), destination);
    }

private:
    posix::Descriptor fd_;
    std::uint64_t length_;
};

}  // namespace

LoadedSource LoadSource(std::string_view path) {
    const std::string name(path);
    // O_NONBLOCK: a FIFO cannot hold up the open; only a regular file is read.
    posix::Descriptor fd(::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info {};
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0) {
        return {{}, SystemErrorText()};
    }
    if (S_ISDIR(info.st_mode)) {
        return {{}, std::generic_category().message(EISDIR)};
    }
    if (!S_ISREG(info.st_mode)) {
        return {{}, "not a regular file"};
    }
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return {{}, SystemErrorText()};
    }
    const auto length = static_cast<std::uint64_t>(info.st_size);
    errno = 0;
    LoadedSource loaded{LoadOpenedSource(std::make_unique<OpenedSource>(std::move(fd), length)), {}};
    if (loaded.load.outcome == LoadOutcome::FileError) {
        loaded.reason = FileErrorReason(length, errno != 0 ? SystemErrorText() : std::string());
    }
    return loaded;
}

bool NewFile::WriteAll(ByteView bytes) { return posix::WriteAll(static_cast<int>(handle_), bytes); }

bool NewFile::Close() {
    if (handle_ == kNone) {
        return true;
    }
    const int fd = static_cast<int>(handle_);
    handle_ = kNone;
    return ::close(fd) == 0;
}

SystemFolder::SystemFolder(std::string path) : path_(std::move(path)) {
    handle_ = ::open(path_.empty() ? "." : path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    hasUnnamedFiles_ = ::access("/proc/self/fd", X_OK) == 0;
}

SystemFolder::~SystemFolder() {
    if (handle_ >= 0) {
        ::close(static_cast<int>(handle_));
    }
}

bool SystemFolder::Opened() const { return handle_ >= 0; }

Entry SystemFolder::EntryAt(const std::string& name) const {
    struct stat info {};
    if (::fstatat(static_cast<int>(handle_), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? Entry::Nothing : Entry::Refused;
    }
    return S_ISDIR(info.st_mode) ? Entry::Folder : Entry::File;
}

std::vector<std::string> SystemFolder::Names() const {
    std::vector<std::string> names;
    const int listingFd = ::openat(static_cast<int>(handle_), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = listingFd >= 0 ? ::fdopendir(listingFd) : nullptr;
    if (listing == nullptr) {
        if (listingFd >= 0) {
            ::close(listingFd);
        }
        return names;
    }
    while (const dirent* entry = ::readdir(listing)) {
        names.emplace_back(entry->d_name);
    }
    ::closedir(listing);
    return names;
}

SystemFolder::Created SystemFolder::CreateNew(const std::string& name, NewFile& file) const {
    // Mode 0666 less the umask, as any new output gets.
    file.handle_ = ::openat(static_cast<int>(handle_), name.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (file.Open()) {
        return Created::Yes;
    }
    return errno == EEXIST ? Created::NameTaken : Created::No;
}

bool SystemFolder::CreateUnnamed(NewFile& file) const {
#ifdef O_TMPFILE
    if (hasUnnamedFiles_.load(std::memory_order_relaxed)) {
        file.handle_ = ::openat(static_cast<int>(handle_), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        // A file system without unnamed files says so once.
        if (!file.Open() && (errno == EOPNOTSUPP || errno == EISDIR)) {
            hasUnnamedFiles_ = false;
        }
        return file.Open();
    }
#endif
    static_cast<void>(file);
    return false;
}

SystemFolder::Created SystemFolder::Link(const NewFile& file, const std::string& name) const {
    const int folder = static_cast<int>(handle_);
    int linked = -1;
#ifdef AT_EMPTY_PATH
    // Straight from the descriptor where the kernel lets this process (it
    // asks for a privilege before Linux 6.10), else through /proc.
    if (linksFromDescriptor_.load(std::memory_order_relaxed)) {
        linked = ::linkat(static_cast<int>(file.handle_), "", folder, name.c_str(), AT_EMPTY_PATH);
        if (linked != 0 && (errno == ENOENT || errno == EPERM)) {
            linksFromDescriptor_ = false;
        }
    }
#endif
    if (linked != 0 && !linksFromDescriptor_.load(std::memory_order_relaxed)) {
        const std::string self = "/proc/self/fd/" + std::to_string(file.handle_);
        linked = ::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW);
    }
    if (linked == 0) {
        return Created::Yes;
    }
    return errno == EEXIST ? Created::NameTaken : Created::No;
}

SystemFolder::Created SystemFolder::RenameToFreeName(const std::string& from, const std::string& to) const {
    switch (EntryAt(to)) {
        case Entry::Nothing:
            return Replace(from, to) ? Created::Yes : Created::No;
        case Entry::Refused:
            return Created::No;
        case Entry::File:
        case Entry::Folder:
            break;
    }
    return Created::NameTaken;
}

bool SystemFolder::Replace(const std::string& from, const std::string& to) const {
    const int fd = static_cast<int>(handle_);
    return ::renameat(fd, from.c_str(), fd, to.c_str()) == 0;
}

bool SystemFolder::Remove(const std::string& name) const {
    return ::unlinkat(static_cast<int>(handle_), name.c_str(), 0) == 0;
}

unsigned long ThisProcess() { return static_cast<unsigned long>(::getpid()); }

std::string ThisMachine() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) {
        return "host";
    }
    return name;
}

bool ProcessIsGone(unsigned long process) {
    const auto pid = static_cast<pid_t>(process);
    return pid > 0 && static_cast<unsigned long>(pid) == process && ::kill(pid, 0) != 0 && errno == ESRCH;
}

std::size_t FreeFileHandles() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return SIZE_MAX;
    }
    // Those in use are counted only where the limit is low enough to matter:
    // 1024 jobs need about 3,000.
    constexpr rlim_t kCountedUpTo = 4096;
    if (limit.rlim_cur > kCountedUpTo) {
        return static_cast<std::size_t>(limit.rlim_cur);
    }
    std::size_t inUse = 0;
    for (int fd = 0; static_cast<rlim_t>(fd) < limit.rlim_cur; ++fd) {
        inUse += ::fcntl(fd, F_GETFD) != -1;
    }
    return static_cast<std::size_t>(limit.rlim_cur) - inUse;
}

void WatchForInterrupts(std::function<void()> stop) {
    sigset_t watched;
    sigemptyset(&watched);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
            sigaddset(&watched, signal);
        }
    }
    // Blocked here, and so in every thread started later: the signals come
    // only to the watching thread, through sigwait.
    if (::pthread_sigmask(SIG_BLOCK, &watched, nullptr) != 0) {
        return;
    }
    std::thread([watched, stop = std::move(stop)] {
        int signal = 0;
        while (::sigwait(&watched, &signal) != 0) {
        }
        stop();
        // Ended by the signal itself, so that the shell sees what ended it.
        ::signal(signal, SIG_DFL);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, signal);
        ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
        ::raise(signal);
        ::_exit(128 + signal);
    }).detach();
}

void KeepFreedMemoryForReuse() {
#ifdef M_TRIM_THRESHOLD
    // Freed memory stays with the process up to this much; blocks below the
    // core's page blocks come from the heap, so that they are reused too.
    constexpr int kKeptBytes = 256 << 20;
    ::mallopt(M_TRIM_THRESHOLD, kKeptBytes);
    ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(kPageBlockThreshold));
#endif
}

std::string BaseNameOf(std::string_view path) { return TakeBaseName(path, kPosixPaths); }

}  // namespace bmpconv::cli
