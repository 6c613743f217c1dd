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
    std::sort(names.begin(), names.end());
    return names;
}

CliRun RunCli(const std::vector<std::string>& args, const std::string& folder, ChildLimits limits) {
    // Beside the folder, so that they are not among its files.
    const std::string errorsPath = folder + ".stderr";
    const std::string outputPath = folder + ".stdout";
    const std::string peakPath = folder + "/.peak-memory";
    std::vector<std::string> argvStrings;
    if (limits.measurePeakMemory) {
        argvStrings = {"/usr/bin/time", "-f", "%M", "-o", peakPath};
    }
    argvStrings.push_back(BMPCONV_CLI);
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : argvStrings) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    CliRun run;
    const pid_t child = ::fork();
    if (child == 0) {
        if (::chdir(folder.c_str()) != 0 || !std::freopen(errorsPath.c_str(), "w", stderr) ||
            !std::freopen(outputPath.c_str(), "w", stdout)) {
            ::_exit(127);
        }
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
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) {
        run.status = WEXITSTATUS(status);
    }
    if (limits.measurePeakMemory) {
        const Bytes peak = ReadFileBytes(peakPath);
        const std::string text(peak.begin(), peak.end());
        // The last line is the figure (a line before it tells of a signal).
        const std::size_t lineStart = text.find_last_of('\n', text.empty() ? 0 : text.size() - 2);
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

}  // namespace bmpconv::testing
