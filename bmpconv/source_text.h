// An output written as source text instead of raw bytes, so that a build
// assembles or compiles it in.
//   asm: a label line "SYMBOL:", then lines "\tdc.b\t$00,$01,...", 16 bytes
//        a line (Motorola syntax).
//   C:   "static const unsigned char SYMBOL[N] = {", lines of 16 "0x00,",
//        then "};".
// The symbol is the output's name without its extension, every character
// other than [A-Za-z0-9_] made "_", and "_" put before a leading digit.
#pragma once

#include <string>
#include <string_view>

#include "bmpconv/output_choice.h"
#include "core/converter.h"

namespace bmpconv::cli {

// ".bin", ".s" or ".h".
[[nodiscard]] std::string_view FileExtensionOf(TextForm form);

[[nodiscard]] std::string SymbolOf(std::string_view nameWithoutExtension);

// The source text of `bytes` (asm or C) under the symbol.
[[nodiscard]] std::string SourceTextOf(ByteView bytes, std::string_view symbol, TextForm form);

}  // namespace bmpconv::cli
