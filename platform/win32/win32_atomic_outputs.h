// Outputs put in place whole or not at all, on Windows: each is written to
// a new temporary file in the output folder and moved over its name only
// when every one of them is complete. A link standing at an output's name
// is replaced, never written through, and no temporary file stays.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/converter.h"
#include "platform/named_outputs.h"

namespace bmpconv::win32 {

// As the POSIX layer's: on failure every temporary file is removed and no
// name has changed (CannotCreate for a folder at an output's name or a file
// that cannot be created, CannotWrite for a write that falls short).
[[nodiscard]] OutputsWritten WriteOutputsAtomically(std::string_view folder, std::span<const NamedOutput> outputs);

}  // namespace bmpconv::win32
