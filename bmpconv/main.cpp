// bmpconv: the dialog programs' conversions for build scripts, one call for
// any number of files. Exit status 0 when every file was converted, 1 when
// some file failed, 2 for a usage error (nothing converted then).
#include <cstdio>
#include <thread>

#include "bmpconv/command_line.h"
#include "bmpconv/info_command.h"
#include "bmpconv/system_files.h"

int main(int argc, char** argv) {
    using bmpconv::cli::CommandLine;
    const CommandLine line =
        bmpconv::cli::ReadCommandLine(argc, argv, std::max(1U, std::thread::hardware_concurrency()));
    switch (line.action) {
        case CommandLine::Action::ShowHelp:
        case CommandLine::Action::ShowVersion:
            std::fputs(line.text.c_str(), stdout);
            return 0;
        case CommandLine::Action::UsageError:
            std::fprintf(stderr, "bmpconv: %s\n%s", line.text.c_str(), bmpconv::cli::kUsage.data());
            return bmpconv::cli::kUsageStatus;
        case CommandLine::Action::Describe:
            return bmpconv::cli::DescribeFiles(line.request.files, stdout, stderr);
        case CommandLine::Action::Convert:
            break;
    }
    bmpconv::cli::KeepFreedMemoryForReuse();
    return bmpconv::cli::RunBatch(line.request, stderr);
}
