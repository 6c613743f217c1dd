/*
 * Owns a POSIX descriptor through moves and closing, and repeats reads and writes until a whole
 * buffer has gone through, since one call may move fewer bytes than asked. Move assignment and the
 * destructor both go through Close, which has release empty the owner first.
 */
#include "platform/posix/descriptor.h"

#include <unistd.h>

#include <cerrno>

namespace bmpconv::posix {

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.release();
    }
    return *this;
}

int Descriptor::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

bool Descriptor::Close() {
    if (fd_ < 0) {
        return true;
    }
    // The member is -1 before the system call, so a second Close, or the destructor after it,
    // cannot close a number that has since been given to another file.
    const int fd = release();
    return ::close(fd) == 0;
}

bool ReadExactly(int fd, std::span<std::uint8_t> destination) {
    std::size_t done = 0;
    while (done < destination.size()) {
        const ssize_t got = ::read(fd, destination.data() + done, destination.size() - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // Zero means the file ended before the buffer was full.
        if (got <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

bool WriteAll(int fd, ByteView bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

}  // namespace bmpconv::posix
