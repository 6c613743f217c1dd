/*
 * Does the folder work through one descriptor, opened once and kept, so that names still resolve
 * in the same folder if its path is renamed or the current folder changes. A new output is either
 * an unnamed file that gets its name by Link(), or a named one made by CreateNew() and renamed
 * afterwards. SystemFolder puts the descriptor into a NewFile, which writes and closes it; failed
 * system calls report through errno. Interrupts are taken by one watching thread, which works only
 * if the signals are blocked before other threads start and inherit the mask.
 */
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>
#include <utility>

#include "bmpconv/output_folder.h"
#include "platform/posix/descriptor.h"

namespace bmpconv::cli {

bool NewFile::WriteAll(ByteView bytes) { return posix::WriteAll(static_cast<int>(handle_), bytes); }

bool NewFile::Close() {
    // The handle is cleared before closing, so a second Close(), such as the destructor's, returns
    // true and cannot close a descriptor number that has since been reused.
    const int fd = static_cast<int>(std::exchange(handle_, -1));
    return fd < 0 || ::close(fd) == 0;
}

SystemFolder::SystemFolder(std::string path)
    : path_(std::move(path)), handle_(::open(path_.empty() ? "." : path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    // An unnamed file is linked through /proc.
    hasUnnamedFiles_ = ::access("/proc/self/fd", X_OK) == 0;
}

SystemFolder::~SystemFolder() {
    if (Opened()) {
        ::close(static_cast<int>(handle_));
    }
}

bool SystemFolder::IsFolder(const std::string& name) const {
    struct stat info {};
    return ::fstatat(static_cast<int>(handle_), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISDIR(info.st_mode);
}

std::vector<std::string> SystemFolder::Names() const {
    std::vector<std::string> names;
    // Opened anew because the listing takes over its descriptor and closedir() closes it; handle_
    // must stay open. A failed open gives a null listing, and so no names.
    DIR* listing = ::fdopendir(::openat(static_cast<int>(handle_), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    while (const dirent* entry = listing != nullptr ? ::readdir(listing) : nullptr) {
        names.emplace_back(entry->d_name);
    }
    if (listing != nullptr) {
        ::closedir(listing);
    }
    return names;
}

SystemFolder::Created SystemFolder::CreateNew(const std::string& name, NewFile& file) const {
    // Mode 0666 less the umask, as any new output gets.
    file.handle_ = ::openat(static_cast<int>(handle_), name.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    return file.handle_ >= 0 ? Created::Yes : (errno == EEXIST ? Created::NameTaken : Created::No);
}

bool SystemFolder::CreateUnnamed(NewFile& file) const {
#ifdef O_TMPFILE
    // Relaxed order is enough, as the flag guards no other data: a thread that still reads true
    // only makes one more failing call.
    if (hasUnnamedFiles_.load(std::memory_order_relaxed)) {
        file.handle_ = ::openat(static_cast<int>(handle_), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        // A file system without unnamed files says so once.
        if (file.handle_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR)) {
            hasUnnamedFiles_ = false;
        }
        return file.handle_ >= 0;
    }
#endif
    static_cast<void>(file);
    return false;
}

SystemFolder::Created SystemFolder::Link(const NewFile& file, const std::string& name) const {
    // Through /proc, as any process may: linking straight from the
    // descriptor asks for a privilege before Linux 6.10, and made no batch
    // on all processors faster.
    const std::string self = "/proc/self/fd/" + std::to_string(file.handle_);
    // AT_SYMLINK_FOLLOW leads from the /proc entry to the open file; without it the link would be
    // made to the entry itself.
    const int linked = ::linkat(AT_FDCWD, self.c_str(), static_cast<int>(handle_), name.c_str(), AT_SYMLINK_FOLLOW);
    return linked == 0 ? Created::Yes : (errno == EEXIST ? Created::NameTaken : Created::No);
}

SystemFolder::Created SystemFolder::RenameToFreeName(const std::string& from, const std::string& to) const {
    struct stat info {};
    // The link itself is looked up, so a link whose target is missing still counts as a taken
    // name.
    if (::fstatat(static_cast<int>(handle_), to.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        return Created::NameTaken;
    }
    return Replace(from, to) ? Created::Yes : Created::No;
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
    return ::gethostname(name, sizeof name - 1) == 0 ? name : "host";
}

bool ProcessIsGone(unsigned long process) {
    const auto pid = static_cast<pid_t>(process);
    // Signal 0 sends nothing and only tests for the process; EPERM means that it exists. Zero and
    // negative numbers would address process groups. The cast back rejects numbers that pid_t
    // cannot hold: with a 64-bit long, 4294967297 would become 1.
    return pid > 0 && static_cast<unsigned long>(pid) == process && ::kill(pid, 0) != 0 && errno == ESRCH;
}

namespace {

void WaitForInterrupt(sigset_t watched, const std::function<void()>& stop) {
    int signal = 0;
    while (::sigwait(&watched, &signal) != 0) {
    }
    stop();
    // Ended by the signal itself, so that the shell sees what ended it.
    ::signal(signal, SIG_DFL);
    // The signal is still blocked in this thread, so raise() would only leave it pending until it
    // is unblocked. Should the process survive, it exits with 128 plus the signal, 130 for SIGINT.
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
}

}  // namespace

void WatchForInterrupts(std::function<void()> stop) {
    sigset_t watched;
    sigemptyset(&watched);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
            sigaddset(&watched, signal);
        }
    }
    // Blocked here and so in every thread started later: the signals come
    // only to the watching thread, through sigwait.
    if (::pthread_sigmask(SIG_BLOCK, &watched, nullptr) != 0) {
        return;
    }
    try {
        std::thread(WaitForInterrupt, watched, std::move(stop)).detach();
    } catch (const std::system_error&) {
        ::pthread_sigmask(SIG_UNBLOCK, &watched, nullptr);  // no thread to watch: the signals act as before
    }
}

}  // namespace bmpconv::cli
