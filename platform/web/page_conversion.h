// One picture's conversion for convert.html: bmpconv's command line, read
// by bmpconv's own reader, and bmpconv's conversion of the picture's bytes,
// all in memory. The outputs are what bmpconv would write for the same
// picture, byte for byte; a fault is bmpconv's text for it.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bmpconv/pipeline.h"
#include "core/converter.h"

namespace bmpconv::web {

struct PageOutput {
    std::string name;
    ByteView bytes;  // held by its PageConversion
};

struct PageConversion {
    enum class Outcome { Converted, Fault, UsageError };
    Outcome outcome = Outcome::UsageError;
    std::string text;  // the fault, or what is wrong with the command line
    // Converted: the files bmpconv writes for these words, in its order
    // (the preview PNG among them when the words ask for it).
    std::vector<PageOutput> outputs;
    // What the outputs' bytes are kept in, as the conversion made them (a
    // move of the PageConversion keeps them in place).
    cli::FileOutcome held;
};

// `words`: bmpconv's command line after the program's name, up to the
// FILE (the subcommand and its options, "planes -d 4"); `fileName`: the
// picture's name, which the outputs' names begin with; `source`: its bytes,
// loaded as bmpconv loads a file.
[[nodiscard]] PageConversion ConvertForPage(std::span<const std::string> words, std::string_view fileName,
                                            std::unique_ptr<SourceFile> source);

}  // namespace bmpconv::web
