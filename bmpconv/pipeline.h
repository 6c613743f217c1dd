// One file's conversion without dialogs: the checks and the size rules of
// the chosen kinds, the picture, the depth rule, each kind's files, the
// palette and the previews, all given up front by the command line. It
// gives the output files' names and bytes, or the text of the first fault.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bmpconv/output_choice.h"
#include "bmpconv/picture.h"
#include "core/converter.h"

namespace bmpconv::cli {

struct NamedData {
    std::string name;
    ConvertedData data;
};

struct FileOutcome {
    std::string fault;  // the message text without its "\r"; empty when converted
    // In the order each kind's files, the palette, the previews (none for a
    // picture without pixels).
    std::vector<NamedData> outputs;

    [[nodiscard]] bool Converted() const { return fault.empty(); }
};

// The names of a file's outputs, in the order of FileOutcome's outputs,
// all beginning with BaseName.
[[nodiscard]] std::vector<std::string> OutputNames(std::string_view baseName, const OutputChoice& choice,
                                                   bool hasPixels = true);

// Converts one loaded source: any picture that DecodePicture reads. The
// source bytes are released as soon as the picture is decoded.
[[nodiscard]] FileOutcome ConvertSource(ByteBuffer source, std::string_view baseName, const OutputChoice& choice);

// Converts a picture, a colour one indexed first (after the size rules)
// by the palette rules, and any one in the shared palette's colours with
// --remap; its indexes are released once every kind's files are made.
[[nodiscard]] FileOutcome ConvertPicture(Picture picture, std::string_view baseName, const OutputChoice& choice);

// A message text as it goes to standard error: without the trailing "\r".
[[nodiscard]] std::string WithoutReturn(std::string_view text);

}  // namespace bmpconv::cli
