// The byte buffers of a run: the source file, the work buffer and the
// destination buffer. Each is zero-filled when it is made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>

namespace bmpconv {

// Gives a block back the way it was obtained, which its size tells.
struct BufferRelease {
    std::size_t size = 0;
    void operator()(std::uint8_t* bytes) const noexcept;
};

// A fixed-size, zero-filled block of bytes. Small blocks come from calloc,
// large ones from the system's pages (see page_memory.h); either way the
// block arrives already zeroed and costs no extra pass over memory before
// the step that fills it.
class ByteBuffer {
public:
    ByteBuffer() = default;

    [[nodiscard]] std::uint8_t* data() { return bytes_.get(); }
    [[nodiscard]] const std::uint8_t* data() const { return bytes_.get(); }
    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] bool empty() const { return size_ == 0; }
    [[nodiscard]] const std::uint8_t* begin() const { return data(); }
    [[nodiscard]] const std::uint8_t* end() const { return data() + size_; }
    [[nodiscard]] std::uint8_t& operator[](std::size_t i) { return bytes_[i]; }
    [[nodiscard]] std::uint8_t operator[](std::size_t i) const { return bytes_[i]; }

    [[nodiscard]] std::span<std::uint8_t> Writable() { return {data(), size_}; }
    operator std::span<const std::uint8_t>() const { return {data(), size_}; }

private:
    friend std::optional<ByteBuffer> MakeZeroedBuffer(std::int64_t size);
    std::unique_ptr<std::uint8_t[], BufferRelease> bytes_;
    std::size_t size_ = 0;
};

// A zero-filled buffer of `size` bytes, or nothing when the size is zero or
// less or the memory cannot be had.
[[nodiscard]] std::optional<ByteBuffer> MakeZeroedBuffer(std::int64_t size);

}  // namespace bmpconv
