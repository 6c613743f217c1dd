// Making zero-filled buffers without exceptions escaping into the run.
#pragma once

#include <cstdint>
#include <optional>

#include "core/converter.h"

namespace bmpconv {

// A zero-filled buffer of `size` bytes, or nothing when the size is zero or
// less or the memory cannot be had.
std::optional<Bytes> MakeZeroedBuffer(std::int64_t size);

}  // namespace bmpconv
