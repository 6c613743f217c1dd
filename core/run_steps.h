// The run's file steps: the load of the source and the one save step for
// every output file. Tests exercise them on their own.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "core/converter.h"

namespace bmpconv {

// A source of this length or more is refused, like one of length 0.
inline constexpr std::uint64_t kSourceLengthLimit = std::uint64_t{1} << 31;

enum class LoadOutcome {
    Loaded,
    NotOpened,  // cancelled dialog, missing path, not a regular file, no access
    FileError,  // length 0 or too large, no memory, or the read fell short
};

struct SourceLoad {
    LoadOutcome outcome = LoadOutcome::NotOpened;
    ByteBuffer bytes;
};

// Opens the path and reads the whole file into one zero-filled buffer.
[[nodiscard]] SourceLoad LoadSourceFile(Platform& platform, std::string_view path);

// The same load for a file that is already open (or null: not opened), for
// programs that open their sources without a Platform.
[[nodiscard]] SourceLoad LoadOpenedSource(std::unique_ptr<SourceFile> file);

// The shared save step: asks for the output path, then creates or replaces
// the file and writes `bytes`. On any failure it shows the message itself
// (and removes a file whose write failed). True when the file was written.
[[nodiscard]] bool SaveOutputFile(Platform& platform, std::string_view title,
                                  std::string_view proposedName, ByteView bytes);

}  // namespace bmpconv
