// A batch: every FILE converted on its own, several at once, with the
// messages in the order of the FILEs whatever order the jobs finish in.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "bmpconv/pipeline.h"
#include "bmpconv/output_files.h"

namespace bmpconv::cli {

struct BatchRequest {
    OutputChoice choice;
    std::string outputFolder = ".";
    unsigned jobs = 1;  // files converted at once
    std::vector<std::string> files;
    std::string baseName;  // the outputs' BaseName, for one FILE; empty: each FILE's own
};

// Converts every file and writes "bmpconv: FILE: TEXT" to `errors` for each
// one that fails, in file order. Gives the exit status: 0 when every file
// was converted, 1 otherwise. No more jobs run than the limit on open
// files allows. An interrupt removes the batch's temporary files.
[[nodiscard]] int RunBatch(const BatchRequest& request, std::FILE* errors);

// One file from its path to its outputs in the request's output folder,
// opened as `folder`; the fault text (without "\r") or empty text when
// converted.
[[nodiscard]] std::string ConvertFile(const std::string& path, const BatchRequest& request, OutputFolder& folder);

}  // namespace bmpconv::cli
