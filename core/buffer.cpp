#include "core/buffer.h"

#include <cstddef>
#include <limits>
#include <new>

namespace bmpconv {

std::optional<Bytes> MakeZeroedBuffer(std::int64_t size) {
    if (size <= 0) {
        return std::nullopt;
    }
    if (static_cast<std::uint64_t>(size) > std::numeric_limits<std::size_t>::max()) {
        return std::nullopt;
    }
    // The one place where an allocation failure is turned into a value.
    try {
        return Bytes(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    } catch (const std::length_error&) {
        return std::nullopt;
    }
}

}  // namespace bmpconv
