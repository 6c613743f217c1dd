// bmpconv's command line:
//   bmpconv planes  [-d DEPTH] [--low-bits] [-i] [--mask[=inverted]] [COMMON] FILE...
//   bmpconv tiles   [-s 16|8] [--map [--flips]] [COMMON] FILE...
//   bmpconv sprites [-w 16|32|64] [-a] [-t] [--at X,Y] [--low-bits] [COMMON] FILE...
//   bmpconv chunky  [-d 2|4|8] [--low-bits] [COMMON] FILE...
//   bmpconv info FILE...
//   bmpconv --help | --version
// COMMON: [-p FORM] [-c N] [--round] [--as asm|c] [-o DIR] [-n BASE] [--preview] [-j N]
//         [--transparent RRGGBB] [--remap FILE]
#pragma once

#include <string>
#include <string_view>

#include "bmpconv/batch.h"
#include "bmpconv/version.h"

namespace bmpconv::cli {

inline constexpr std::string_view kUsage =
    "usage: bmpconv planes  [-d DEPTH] [--low-bits] [-i] [--mask[=inverted]] [COMMON] FILE...\n"
    "       bmpconv tiles   [-s 16|8] [--map [--flips]] [COMMON] FILE...\n"
    "       bmpconv sprites [-w 16|32|64] [-a] [-t] [--at X,Y] [--low-bits] [COMMON] FILE...\n"
    "       bmpconv chunky  [-d 2|4|8] [--low-bits] [COMMON] FILE...\n"
    "       bmpconv info FILE...\n"
    "       bmpconv --help | --version\n"
    "COMMON: [-p 12|24|32|loadrgb32|copper|copper-aga] [-c N] [--round] [--as asm|c]\n"
    "        [-o DIR] [-n BASE] [--preview] [-j N] [--transparent RRGGBB] [--remap FILE]\n";

// Exit status of a usage error.
inline constexpr int kUsageStatus = 2;

struct CommandLine {
    enum class Action { Convert, Describe, ShowHelp, ShowVersion, UsageError };
    Action action = Action::UsageError;
    BatchRequest request;  // for Convert; for Describe, only its files
    std::string text;      // the help text, or what is wrong with the command line
};

// Reads the command line; an option given twice takes the later value.
// Usage errors: an unknown command or option, a value out of its range,
// --round with a 24-bit form, more than 32 copper colours, no FILE, "-" as
// a FILE, a FILE with no BaseName, -n with more than one FILE, two FILEs
// whose outputs would have the same name (letter case aside), a --remap
// FILE that cannot be read as a palette (which is read here).
// `processors` is the default job count.
[[nodiscard]] CommandLine ReadCommandLine(int argc, const char* const* argv, unsigned processors);

}  // namespace bmpconv::cli
