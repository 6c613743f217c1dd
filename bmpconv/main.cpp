// bmpconv: the dialog programs' conversions for build scripts, one call for
// any number of files. Exit status 0 when every file was converted, 1 when
// some file failed (or the help could not be written), 2 for a usage error
// (nothing converted then).
#include <cstdio>
#include <thread>

#include "bmpconv/command_line.h"
#include "bmpconv/fault_text.h"
#include "bmpconv/info_command.h"
#include "bmpconv/output_files.h"
#include "bmpconv/system_files.h"

namespace {

int UsageError(const std::string& text) {
    std::fprintf(stderr, "bmpconv: %s\n%s", text.c_str(), bmpconv::cli::kUsage.data());
    return bmpconv::cli::kUsageStatus;
}

// Standard output may be a full disk or a closed pipe: that is a failure.
int PrintToStandardOutput(const std::string& text) {
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "bmpconv: cannot write to standard output (%s)\n",
                     bmpconv::cli::SystemErrorText().c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace bmpconv::cli;
    UseUtf8Console();
    const std::vector<std::string> arguments = CommandLineArguments(argc, argv);
    std::vector<const char*> pointers;
    for (const std::string& argument : arguments) {
        pointers.push_back(argument.c_str());
    }
    const CommandLine line = ReadCommandLine(static_cast<int>(pointers.size()), pointers.data(),
                                             std::max(1U, std::thread::hardware_concurrency()));
    switch (line.action) {
        case CommandLine::Action::ShowHelp:
        case CommandLine::Action::ShowVersion:
            return PrintToStandardOutput(line.text);
        case CommandLine::Action::UsageError:
            return UsageError(line.text);
        case CommandLine::Action::Describe:
            return DescribeFiles(line.request.files, stdout, stderr);
        case CommandLine::Action::Convert:
            break;
    }
    if (const std::string reason = MakeFolders(line.request.outputFolder); !reason.empty()) {
        return UsageError("--output: " + Shown(line.request.outputFolder) + ": " + reason);
    }
    KeepFreedMemoryForReuse();
    return RunBatch(line.request, stderr);
}
