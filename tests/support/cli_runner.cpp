/*
 * Runs the program as a child process and gathers what it reports. StartCli forks, and the child
 * redirects its streams to files beside the scratch folder, applies the limits and executes the
 * program; FinishCli waits for it, reads those files and deletes them. The two steps share nothing
 * but the process id and the folder path, from which both derive the same file names, so runs that
 * overlap in time need different folders.
 */
#include "tests/support/cli_runner.h"

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/bitmap_builder.h"

namespace bmpconv::testing {

ScratchFolder::ScratchFolder() {
    char name[] = "/tmp/bmpconv-cli-XXXXXX";
    // mkdtemp fills in the X's in place, hence the writable array. On failure the root stays empty
    // and the destructor removes nothing.
    root_ = ::mkdtemp(name) != nullptr ? name : "";
}

ScratchFolder::~ScratchFolder() {
    if (!root_.empty()) {
        static_cast<void>(std::system(("rm -rf '" + root_ + "'").c_str()));
    }
}

void ScratchFolder::Write(const std::string& name, const Bytes& bytes) const {
    std::ofstream(Path(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> ScratchFolder::Names(const std::string& subfolder) const {
    std::vector<std::string> names;
    // A folder that cannot be opened gives an empty list, just like an empty folder.
    DIR* dir = ::opendir(subfolder.empty() ? root_.c_str() : Path(subfolder).c_str());
    if (dir == nullptr) {
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    ::closedir(dir);
    // readdir promises no order, so sorting makes the list comparable.
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

// Beside the folder, as the captured output is.
std::string PeakMemoryPath(const std::string& folder) { return folder + ".peak-memory"; }

}  // namespace

int StartCli(const std::vector<std::string>& args, const std::string& folder, const ChildLimits& limits) {
    // Beside the folder, so that they are not among its files.
    const std::string errorsPath = folder + ".stderr";
    const std::string outputPath = folder + ".stdout";
    std::vector<std::string> argvStrings;
    // The timing tool goes first and takes the program as its argument; -o keeps its figure out of
    // the captured standard error.
    if (limits.measurePeakMemory) {
        argvStrings = {"/usr/bin/time", "-f", "%M", "-o", PeakMemoryPath(folder)};
    }
    argvStrings.push_back(BMPCONV_CLI);
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    // These pointers lead into argvStrings, so they are taken once that list is complete: a later
    // insertion could move the strings.
    std::vector<char*> argv;
    for (std::string& arg : argvStrings) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    // putenv keeps the pointer it is given, so the child needs writable strings that live until
    // execv.
    std::vector<std::string> environment = limits.environment;
    const pid_t child = ::fork();
    if (child == 0) {
        // Redirection precedes the limits, so a low open-file limit cannot stop these opens.
        // Failure ends in _exit, which skips the parent's exit handlers and unflushed output; the
        // caller sees status 127.
        if (::chdir(folder.c_str()) != 0 || !std::freopen(errorsPath.c_str(), "w", stderr) ||
            !std::freopen(outputPath.c_str(), "w", stdout) || !std::freopen("/dev/null", "r", stdin)) {
            ::_exit(127);
        }
        // An ignored signal stays ignored across execv, so a write beyond the limit fails with an
        // error instead of killing the program. Zero is a real limit.
        if (limits.fileSizeLimit >= 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{static_cast<rlim_t>(limits.fileSizeLimit), static_cast<rlim_t>(limits.fileSizeLimit)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (limits.addressSpaceLimit >= 0) {
            const rlimit limit{static_cast<rlim_t>(limits.addressSpaceLimit),
                               static_cast<rlim_t>(limits.addressSpaceLimit)};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        if (limits.openFiles >= 0) {
            const rlimit limit{static_cast<rlim_t>(limits.openFiles), static_cast<rlim_t>(limits.openFiles)};
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
        // The signals a test sends reach the program as from a shell.
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            ::signal(signal, SIG_DFL);
        }
        for (std::string& variable : environment) {
            ::putenv(variable.data());
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return child;
}

CliRun FinishCli(int process, const std::string& folder, bool peakMeasured) {
    const std::string errorsPath = folder + ".stderr";
    const std::string outputPath = folder + ".stdout";
    CliRun run;
    int status = 0;
    // A failed fork arrives here as -1, which waitpid would take as "any child"; the check leaves
    // status at -1 instead.
    if (process > 0 && ::waitpid(process, &status, 0) == process) {
        if (WIFEXITED(status)) {
            run.status = WEXITSTATUS(status);
        } else if (WIFSIGNALED(status)) {
            run.signal = WTERMSIG(status);
        }
    }
    if (peakMeasured) {
        const std::string peakPath = PeakMemoryPath(folder);
        const Bytes peak = ReadFileBytes(peakPath);
        const std::string text(peak.begin(), peak.end());
        // The last line is the figure (a line before it tells of a signal).
        const std::size_t lineStart = text.find_last_of('\n', text.empty() ? 0 : text.size() - 2);
        // The search starts before the final newline, so "note\n5120\n" gives 5120. An empty file
        // gives 0, not the -1 of an unmeasured run.
        run.peakMemoryKiB = std::atoll(text.c_str() + (lineStart == std::string::npos ? 0 : lineStart + 1));
        ::unlink(peakPath.c_str());
    }
    const Bytes errors = ReadFileBytes(errorsPath);
    std::istringstream lines(std::string(errors.begin(), errors.end()));
    for (std::string line; std::getline(lines, line);) {
        run.errorLines.push_back(line);
    }
    const Bytes output = ReadFileBytes(outputPath);
    run.output.assign(output.begin(), output.end());
    ::unlink(errorsPath.c_str());
    ::unlink(outputPath.c_str());
    return run;
}

CliRun RunCli(const std::vector<std::string>& args, const std::string& folder, ChildLimits limits) {
    // Passing the same flag to both steps makes FinishCli read and delete the memory file exactly
    // when StartCli asked for one.
    return FinishCli(StartCli(args, folder, limits), folder, limits.measurePeakMemory);
}

}  // namespace bmpconv::testing
