// The file steps on POSIX: the source must be an existing regular file; an
// output is created or replaced.
#pragma once

#include <memory>
#include <string_view>

#include "core/converter.h"

namespace bmpconv::posix {

// Null for a missing path, a folder, a FIFO, a device, or no read access.
[[nodiscard]] std::unique_ptr<SourceFile> OpenSourceFile(std::string_view path);

// Creates or replaces the file (emptying an existing one). Null when that
// cannot be done, for instance for a folder or a path in a missing folder.
[[nodiscard]] std::unique_ptr<OutputFile> CreateOutputFile(std::string_view path);

}  // namespace bmpconv::posix
