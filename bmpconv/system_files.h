// What bmpconv needs of the system, one implementation per system
// (system_files_posix.cpp, system_files_win32.cpp). Names and texts are
// UTF-8 on every system. A call that fails leaves the system's error for
// SystemErrorText().
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/converter.h"
#include "core/run_steps.h"

namespace bmpconv::cli {

// The command line's arguments as UTF-8, the program's name first.
[[nodiscard]] std::vector<std::string> CommandLineArguments(int argc, char** argv);

// Has the console show the UTF-8 that bmpconv writes.
void UseUtf8Console();

// The system's own words for the error of the last failed call, without a
// final period.
[[nodiscard]] std::string SystemErrorText();

// A source loaded whole, and when it was not, what the system said.
struct LoadedSource {
    SourceLoad load;
    std::string reason;
};
// The run's load, with the dialog programs' outcomes: only a regular file
// is read.
[[nodiscard]] LoadedSource LoadSource(std::string_view path);

// How many more files the process may hold open at once.
[[nodiscard]] std::size_t FreeFileHandles();

// Has the allocator keep the memory a job frees after each file for the
// next file, instead of giving it back to the system every time and taking
// fresh pages again. Called once, before the batch.
void KeepFreedMemoryForReuse();

// The name with its letters in one case, so that names that only letter
// case tells apart compare equal, as they are on Windows and macOS disks.
[[nodiscard]] std::string FoldedCase(std::string_view name);

// BaseName of a source path, as the dialog programs form it on this
// system. On Windows a forward slash counts as a separator too, and a
// drive-relative name (Z:Logo.bmp) loses its drive.
[[nodiscard]] std::string BaseNameOf(std::string_view path);

}  // namespace bmpconv::cli
