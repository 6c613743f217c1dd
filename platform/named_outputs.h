// What the layers that put outputs in place whole (platform/posix/atomic_outputs,
// platform/win32/win32_atomic_outputs) take and give, the same on every system.
#pragma once

#include <string>

#include "core/converter.h"

namespace bmpconv {

struct NamedOutput {
    std::string name;  // a file name inside the output folder, no separator
    ByteView bytes;
};

enum class OutputsWritten { All, CannotCreate, CannotWrite };

}  // namespace bmpconv
