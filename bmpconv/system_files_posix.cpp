/*
 * Gives the command-line program what it needs of a POSIX system, from arguments and error texts
 * to file loading, handle counts and name folding. A load opens the path, turns away what is not a
 * regular file and hands the descriptor to a source object for the core's loader. Error texts come
 * from errno, so the order of calls around it matters.
 */
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cwchar>
#include <cwctype>
#include <locale.h>
#include <system_error>

#include "bmpconv/fault_text.h"
#include "bmpconv/system_files.h"
#include "core/page_memory.h"
#include "core/paths.h"
#include "platform/posix/descriptor.h"

namespace bmpconv::cli {

std::vector<std::string> CommandLineArguments(int argc, char** argv) { return {argv, argv + argc}; }

void UseUtf8Console() {}

// Reads errno at the moment of the call, so it must come before anything else that may change
// errno.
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
    // Opening a directory for reading succeeds on POSIX, so it has to be told apart here.
    if (S_ISDIR(info.st_mode)) {
        return {{}, std::generic_category().message(EISDIR)};
    }
    if (!S_ISREG(info.st_mode)) {
        return {{}, "not a regular file"};
    }
    // The flag was wanted for the open alone; it is cleared before the loader reads.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return {{}, SystemErrorText()};
    }
    const auto length = static_cast<std::uint64_t>(info.st_size);
    // Cleared so that an error left from earlier is not taken for the loader's. When loading fails
    // without a system error, an empty text goes to FileErrorReason.
    errno = 0;
    LoadedSource loaded{LoadOpenedSource(std::make_unique<OpenedSource>(std::move(fd), length)), {}};
    if (loaded.load.outcome == LoadOutcome::FileError) {
        loaded.reason = FileErrorReason(length, errno != 0 ? SystemErrorText() : std::string());
    }
    return loaded;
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
        // F_GETFD fails on a number that is not open, which makes it a cheap test: with a limit of
        // 1024 and only 0, 1 and 2 open, 1021 are left.
        inUse += ::fcntl(fd, F_GETFD) != -1;
    }
    return static_cast<std::size_t>(limit.rlim_cur) - inUse;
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

std::string FoldedCase(std::string_view name) {
    // UTF-8 whatever the process's locale; a byte that is not UTF-8 stays.
    static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    // uselocale changes the calling thread only, and the old locale is put back before returning.
    // If the UTF-8 locale cannot be had, the thread's current one does the folding.
    const locale_t previous = utf8 != nullptr ? ::uselocale(utf8) : nullptr;
    std::string folded;
    std::mbstate_t in{}, out{};
    for (std::size_t at = 0; at < name.size();) {
        wchar_t letter = 0;
        const std::size_t used = std::mbrtowc(&letter, name.data() + at, name.size() - at, &in);
        char bytes[MB_LEN_MAX];
        // One comparison catches every special result: 0 (a null character) wraps to the largest
        // value, and the error results -1 and -2 stay huge, so none is below the bytes left. Those
        // bytes are then copied unchanged, one at a time, with both conversion states reset.
        const std::size_t put = used - 1 < name.size() - at ? std::wcrtomb(bytes, std::towlower(letter), &out)
                                                            : static_cast<std::size_t>(-1);
        if (put == static_cast<std::size_t>(-1)) {
            folded += name[at];
            in = out = {};
            ++at;
            continue;
        }
        folded.append(bytes, put);
        at += used;
    }
    if (previous != nullptr) {
        ::uselocale(previous);
    }
    return folded;
}

std::string BaseNameOf(std::string_view path) { return TakeBaseName(path, kPosixPaths); }

}  // namespace bmpconv::cli
