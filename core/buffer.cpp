/*
 * Hands out zero-filled blocks from one of two sources and returns each to the source it came
 * from. The size kept in the deleter is what tells the sources apart, so making and releasing must
 * compare it with the same threshold.
 */
#include "core/buffer.h"

#include <limits>

#include "core/page_memory.h"

namespace bmpconv {

void BufferRelease::operator()(std::uint8_t* bytes) const noexcept {
    if (size >= kPageBlockThreshold) {
        FreePages(bytes, size);
    } else {
        std::free(bytes);
    }
}

std::optional<ByteBuffer> MakeZeroedBuffer(std::int64_t size) {
    // The sign test comes first because a negative size cast to unsigned becomes a huge length.
    if (size <= 0 || static_cast<std::uint64_t>(size) > std::numeric_limits<std::size_t>::max()) {
        return std::nullopt;
    }
    const auto length = static_cast<std::size_t>(size);
    std::uint8_t* bytes = length >= kPageBlockThreshold ? AllocateZeroedPages(length)
                                                        : static_cast<std::uint8_t*>(std::calloc(length, 1));
    if (bytes == nullptr) {
        return std::nullopt;
    }
    ByteBuffer buffer;
    buffer.bytes_ = std::unique_ptr<std::uint8_t[], BufferRelease>(bytes, BufferRelease{length});
    buffer.size_ = length;
    return buffer;
}

}  // namespace bmpconv
