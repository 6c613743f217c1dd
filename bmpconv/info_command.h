// `bmpconv info FILE...`: each file's line (see picture_info.h) on the
// standard output, in the order of the FILEs.
#pragma once

#include <cstdio>
#include <span>
#include <string>

namespace bmpconv::cli {

// Writes "FILE: LINE" to `out` for each file, or the conversions' fault
// line "bmpconv: FILE: TEXT" to `errors` for one that cannot be read.
// Gives the exit status: 0 when every file was described, 1 otherwise.
[[nodiscard]] int DescribeFiles(std::span<const std::string> files, std::FILE* out, std::FILE* errors);

}  // namespace bmpconv::cli
