// The options that choose a command's outputs (kinds, depth, layouts,
// palette form, source text), added to its CLI11 command and settled into
// the OutputChoice once the command line is read.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>

#include "bmpconv/output_choice.h"

namespace bmpconv::cli {

enum class Command { Planes, Tiles, Sprites, Chunky };

// The options' values as the command line gives them.
struct OutputOptions {
    std::optional<int> depth;
    bool lowBits = false;
    bool interleaved = false;
    std::string mask;  // empty: no mask
    int tileSide = 16;
    bool map = false;
    bool flips = false;
    int spriteWidth = 16;
    bool attached = false;
    bool controlWords = false;
    std::string at;  // "X,Y"
    std::string palette = "12";
    std::optional<int> colours;
    bool round = false;
    std::string as;  // empty: binary
};

// Adds the options `command` takes, bound to `options`.
void AddOutputOptions(CLI::App& command, Command which, OutputOptions& options);

// Fills `choice` from the options of the command that was given; the text
// of a usage error, or empty text.
[[nodiscard]] std::string SettleOutputChoice(Command which, const OutputOptions& options, OutputChoice& choice);

}  // namespace bmpconv::cli
