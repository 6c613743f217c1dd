// Runs the built bmpconv in a folder of its own and collects what it left:
// exit status, standard-error lines, standard output and the folder's files.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/converter.h"

namespace bmpconv::testing {

// A fresh folder under /tmp, removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    [[nodiscard]] const std::string& Root() const { return root_; }
    [[nodiscard]] std::string Path(const std::string& name) const { return root_ + "/" + name; }
    void Write(const std::string& name, const Bytes& bytes) const;
    // The names of the entries directly in the folder, sorted.
    [[nodiscard]] std::vector<std::string> Names(const std::string& subfolder = "") const;

private:
    std::string root_;
};

struct CliRun {
    int status = -1;  // the exit status, or -1 when the program did not exit
    int signal = 0;   // the signal that ended it, if one did
    std::vector<std::string> errorLines;
    std::string output;
    long long peakMemoryKiB = -1;  // the program's largest resident size, when measured
};

// How the child is set up before the program starts.
struct ChildLimits {
    long long fileSizeLimit = -1;  // RLIMIT_FSIZE in bytes, with SIGXFSZ ignored; -1: none
    long long addressSpaceLimit = -1;  // RLIMIT_AS in bytes; -1: none
    long long openFiles = -1;      // RLIMIT_NOFILE; -1: as inherited
    // Run through /usr/bin/time, which gives the program's own peak (a
    // child of this process would count the pages it shares with it).
    bool measurePeakMemory = false;
    std::vector<std::string> environment = {};  // NAME=VALUE added to the child's
};

// Runs `bmpconv ARGS...` with the folder as its working directory.
[[nodiscard]] CliRun RunCli(const std::vector<std::string>& args, const std::string& folder,
                            ChildLimits limits = {});

// The same in two steps, so that the caller can signal the running program.
[[nodiscard]] int StartCli(const std::vector<std::string>& args, const std::string& folder,
                           const ChildLimits& limits = {});
[[nodiscard]] CliRun FinishCli(int process, const std::string& folder, bool peakMeasured = false);

}  // namespace bmpconv::testing
