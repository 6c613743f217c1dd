// What bmpconv needs of the system's files, one implementation per system
// (system_files_posix.cpp, system_files_win32.cpp).
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/converter.h"
#include "core/run_steps.h"
#include "platform/named_outputs.h"

namespace bmpconv::cli {

// The run's load: the whole file in one zero-filled buffer, with the same
// outcomes as the dialog programs' load.
[[nodiscard]] SourceLoad LoadSource(std::string_view path);

// The folder a batch writes into, opened once for all of its files, so
// that what holds for the whole folder is found out once and each file's
// steps need not find the folder again. `fileCount`: how many files the
// batch puts there; for a large batch what stands at the outputs' names is
// read once from the folder's listing, if it is not much larger than the
// batch. Several jobs may write through it at once. A folder that cannot
// be opened makes every write fail as "Can't create file\r".
class OutputFolder {
public:
    OutputFolder(std::string_view path, std::size_t fileCount);
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;
    ~OutputFolder();

    struct Opened;  // what the system keeps of the folder
    [[nodiscard]] Opened& Folder() { return *opened_; }

private:
    std::unique_ptr<Opened> opened_;
};

// A file's outputs, each written to a new temporary file in `folder` and
// renamed over its name once all are complete; nothing at their names
// changes when one cannot be written.
[[nodiscard]] OutputsWritten WriteOutputs(OutputFolder& folder, std::span<const NamedOutput> outputs);

// Has the allocator keep the memory a job frees after each file for the
// next file, instead of giving it back to the system every time and taking
// fresh pages again (page faults, and, for memory given back, a flush on
// every processor that runs a job). Called once, before the batch.
void KeepFreedMemoryForReuse();

// BaseName of a source path, as the dialog programs form it on this
// system. On Windows a forward slash counts as a separator too, as it does
// in any path the system takes (the dialogs only ever give backslashes).
[[nodiscard]] std::string BaseNameOf(std::string_view path);

}  // namespace bmpconv::cli
