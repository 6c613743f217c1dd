// A fault injector for bmpconv's tests, preloaded into the program: it
// sends the process a signal on entry to the Nth call of write(), linkat()
// or renameat(), so that an interrupt lands at a chosen step of putting
// outputs in place. BMPCONV_SIGNAL_AT="CALL:N:SIGNAL", CALL one of write,
// linkat and renameat (N counted from 1 over the whole process; writes to
// standard output and error are not counted).
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Trigger {
    char call[16] = {};
    long at = 0;
    int signal = 0;
};

const Trigger& TheTrigger() {
    static const Trigger trigger = [] {
        Trigger t;
        if (const char* spec = std::getenv("BMPCONV_SIGNAL_AT")) {
            std::sscanf(spec, "%15[a-z]:%ld:%d", t.call, &t.at, &t.signal);
        }
        return t;
    }();
    return trigger;
}

void Count(const char* call, std::atomic<long>& calls) {
    const Trigger& trigger = TheTrigger();
    if (trigger.at > 0 && std::strcmp(trigger.call, call) == 0 && ++calls == trigger.at) {
        ::kill(::getpid(), trigger.signal);
        // Time for the signal to take effect before this call goes on, so
        // that the program meets it at this step and no later one.
        ::usleep(200000);
    }
}

std::atomic<long> writes{0}, links{0}, renames{0};

}  // namespace

extern "C" ssize_t write(int fd, const void* bytes, size_t count) {
    using Write = ssize_t (*)(int, const void*, size_t);
    static const auto next = reinterpret_cast<Write>(::dlsym(RTLD_NEXT, "write"));
    if (fd > 2) {
        Count("write", writes);
    }
    return next(fd, bytes, count);
}

extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
    using Rename = int (*)(int, const char*, int, const char*);
    static const auto next = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "renameat"));
    Count("renameat", renames);
    return next(fromFolder, from, toFolder, to);
}

extern "C" int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
    using Link = int (*)(int, const char*, int, const char*, int);
    static const auto next = reinterpret_cast<Link>(::dlsym(RTLD_NEXT, "linkat"));
    Count("linkat", links);
    return next(fromFolder, from, toFolder, to, flags);
}
