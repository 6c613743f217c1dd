// An open file descriptor and whole transfers through it, for the POSIX
// file steps and the outputs put in place.
#pragma once

#include <span>

#include "core/converter.h"

namespace bmpconv::posix {

// An open file descriptor, closed when the owner goes.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { Close(); }

    [[nodiscard]] int get() const { return fd_; }
    [[nodiscard]] bool valid() const { return fd_ >= 0; }
    // Hands the descriptor to a new owner.
    [[nodiscard]] int release();
    // False when closing reported an error (the last chance to hear of a
    // failed write).
    bool Close();

private:
    int fd_ = -1;
};

// Reads until `destination` is full, through interrupted calls; false when
// the file ends first or a read fails.
[[nodiscard]] bool ReadExactly(int fd, std::span<std::uint8_t> destination);

// Writes all of `bytes`, through interrupted calls and short writes; false
// when a write fails.
[[nodiscard]] bool WriteAll(int fd, ByteView bytes);

}  // namespace bmpconv::posix
