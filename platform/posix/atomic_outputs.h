// Outputs put in place whole or not at all: each is written to a new
// temporary file in the output folder and renamed over its name only when
// every one of them is complete. A run that fails or is interrupted leaves
// the earlier files of those names (or none), never a part of one, and a
// link standing at an output's name is replaced, never written through.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/converter.h"

namespace bmpconv::posix {

struct NamedOutput {
    std::string name;  // a file name inside the folder, no separator
    ByteView bytes;
};

enum class OutputsWritten { All, CannotCreate, CannotWrite };

// Whether an output may start as an unnamed file (Linux O_TMPFILE) where
// the system has them, or always starts under a temporary name (as on
// systems without them; the tests use it to cover that path everywhere).
enum class UnnamedFiles { WhereAvailable, Never };

// Writes every output, then puts them in place in their order. On failure
// every temporary file is removed and no name has changed. CannotCreate
// when an output's name holds a folder or is too long, or a file cannot be
// created in the folder; CannotWrite when a write falls short. Should the
// system refuse a placement after all were written (a full folder, say),
// the outputs already placed at free names are removed again; one that
// replaced an earlier file stays.
[[nodiscard]] OutputsWritten WriteOutputsAtomically(std::string_view folder,
                                                     std::span<const NamedOutput> outputs,
                                                     UnnamedFiles unnamed = UnnamedFiles::WhereAvailable);

}  // namespace bmpconv::posix
