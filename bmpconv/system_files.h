// What bmpconv needs of the system's files, one implementation per system
// (system_files_posix.cpp, system_files_win32.cpp).
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/converter.h"
#include "core/run_steps.h"

namespace bmpconv::cli {

// The run's load: the whole file in one zero-filled buffer, with the same
// outcomes as the dialog programs' load.
[[nodiscard]] SourceLoad LoadSource(std::string_view path);

struct OutputToWrite {
    std::string name;  // inside the output folder
    ByteView bytes;
};

// A file's outputs, each written to a new temporary file in `folder` and
// renamed over its name once all are complete; nothing at their names
// changes when one cannot be written. Gives the fault's message text (the
// dialog programs' "Can't create file\r" or "Can't write file\r"), or
// nothing when all were written.
[[nodiscard]] Fault WriteOutputs(std::string_view folder, std::span<const OutputToWrite> outputs);

// BaseName of a source path, as the dialog programs form it on this
// system. On Windows a forward slash counts as a separator too, as it does
// in any path the system takes (the dialogs only ever give backslashes).
[[nodiscard]] std::string BaseNameOf(std::string_view path);

}  // namespace bmpconv::cli
