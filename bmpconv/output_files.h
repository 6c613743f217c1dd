// A file's outputs put in place together. Each output is written to a new
// temporary file in the output folder, named
// "bmpconv-MACHINE-PROCESS-COUNT.tmp"; only when every one of them is
// complete are they renamed over their names, one after the other. What
// this guarantees:
// - A failed write or create changes no output name and leaves no
//   temporary file.
// - A link at an output's name is replaced, never written through.
// - SIGINT, SIGTERM and SIGHUP (Ctrl-C on Windows) remove every temporary
//   file of the run; they wait while a file's outputs are being renamed, so
//   that each file ends with all of its new outputs or all of its old ones.
// - A process killed outright (SIGKILL, a crash) may leave temporary files;
//   the next batch into the folder removes those of processes of this
//   machine that no longer exist.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "bmpconv/output_folder.h"
#include "core/converter.h"

namespace bmpconv::cli {

struct NamedOutput {
    std::string name;  // a file name inside the output folder, no separator
    ByteView bytes;
};

struct OutputsWritten {
    enum class Outcome { All, CannotCreate, CannotWrite };
    Outcome outcome = Outcome::All;
    std::string path;    // the output that failed, in its folder
    std::string reason;  // the system's words
};

// The folder of a batch, held for all of its files; several jobs may write
// through it at once. Opening it removes the stale temporary files left in
// it by killed runs.
class OutputFolder {
public:
    explicit OutputFolder(std::string path);
    [[nodiscard]] bool Opened() const { return folder_.Opened(); }
    [[nodiscard]] const std::string& Path() const { return folder_.Path(); }
    [[nodiscard]] const SystemFolder& Folder() const { return folder_; }
    // What the system said when the folder would not open.
    [[nodiscard]] const std::string& OpenError() const { return openError_; }

private:
    SystemFolder folder_;
    std::string openError_;
};

// Writes every output, then puts them in place: first those whose names
// are free, then those that replace an earlier file. CannotCreate when a
// temporary file cannot be made, or a name cannot be taken (a folder
// stands there, or the name is too long): the outputs already placed at
// free names are removed again, and no earlier file has changed.
// CannotWrite when a write falls short. Should a replacement still fail,
// the outputs that replaced earlier files before it stay.
[[nodiscard]] OutputsWritten WriteOutputs(OutputFolder& folder, std::span<const NamedOutput> outputs);

// From here on, an interrupt removes the run's temporary files and ends the
// process (after any file's outputs being renamed are all in place). Called
// once, before the jobs start.
void RemoveTemporariesOnInterrupt();

// Creates the folder and any missing folders above it; the system's words
// when that fails or the path names something else.
[[nodiscard]] std::string MakeFolders(std::string_view path);

}  // namespace bmpconv::cli
