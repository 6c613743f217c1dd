// A file's outputs put in place together: each is written to a new file in
// the output folder that is not yet at its name, and only when all are
// complete are they put at their names, one after the other. What that
// guarantees:
// - A failed write, or a name that cannot be taken, changes no output and
//   leaves no temporary file. A link at an output's name is replaced, never
//   written through.
// - SIGINT, SIGTERM and SIGHUP remove the run's temporary files, after any
//   file's outputs being put in place are all there: each file keeps all of
//   its old outputs or gets all of its new. (On Windows a Ctrl-C handler
//   does the same work; no test sends it one, since the Wine harness cannot
//   send console events.)
// - A process killed outright (SIGKILL, a crash) may leave temporary files
//   named "bmpconv-MACHINE-PROCESS-COUNT.tmp" (on Linux, only of outputs
//   that replace an earlier file: the others have no name until they are
//   in place); the next batch into the folder removes those of processes
//   of this machine that no longer exist.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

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

// The folder of a batch, for all of its files and jobs. Opening it removes
// the stale temporary files of killed runs.
class OutputFolder {
public:
    explicit OutputFolder(std::string path);
    [[nodiscard]] bool Opened() const { return folder_.Opened(); }
    [[nodiscard]] const std::string& Path() const { return folder_.Path(); }
    [[nodiscard]] const SystemFolder& Folder() const { return folder_; }
    [[nodiscard]] const std::string& OpenError() const { return openError_; }
    // What the folder held when the batch began, stale temporaries aside.
    [[nodiscard]] const std::unordered_set<std::string>& NamesAtStart() const { return namesAtStart_; }

private:
    SystemFolder folder_;
    std::string openError_;
    std::unordered_set<std::string> namesAtStart_;
};

// Writes every output, then puts in place first those whose names are
// free, then those that replace an earlier file. CannotWrite when a write
// falls short; CannotCreate when a file cannot be made or a name cannot be
// taken (a folder is there, the name is too long): the outputs already at
// free names are removed again, and no earlier file has changed, unless a
// replacement itself fails.
[[nodiscard]] OutputsWritten WriteOutputs(OutputFolder& folder, std::span<const NamedOutput> outputs);

// From here on an interrupt removes the run's temporary files and ends the
// process. Called once, before the jobs start.
void RemoveTemporariesOnInterrupt();

// Makes the folder and any missing above it; the system's words when that
// fails or the path is something else.
[[nodiscard]] std::string MakeFolders(std::string_view path);

}  // namespace bmpconv::cli
