// bmpconv's command line:
//   bmpconv planes [-d DEPTH] [-i] [-p 12|24] [-o DIR] [--preview] [-j N] FILE...
//   bmpconv tiles  [-s 16|8]       [-p 12|24] [-o DIR] [--preview] [-j N] FILE...
//   bmpconv --help | --version
#pragma once

#include <string>
#include <string_view>

#include "bmpconv/batch.h"
#include "bmpconv/version.h"

namespace bmpconv::cli {

inline constexpr std::string_view kUsage =
    "usage: bmpconv planes [-d DEPTH] [-i] [-p 12|24] [-o DIR] [--preview] [-j N] FILE...\n"
    "       bmpconv tiles  [-s 16|8] [-p 12|24] [-o DIR] [--preview] [-j N] FILE...\n"
    "       bmpconv --help | --version\n";

// Exit status of a usage error.
inline constexpr int kUsageStatus = 2;

struct CommandLine {
    enum class Action { Convert, ShowHelp, ShowVersion, UsageError };
    Action action = Action::UsageError;
    BatchRequest request;  // for Convert
    std::string text;      // the help text, or what is wrong with the command line
};

// Reads the command line. Usage errors: an unknown option, a value out of
// its range, a missing output folder, no FILE, two FILEs whose outputs
// would have the same name. `processors` is the default job count.
[[nodiscard]] CommandLine ReadCommandLine(int argc, const char* const* argv, unsigned processors);

}  // namespace bmpconv::cli
