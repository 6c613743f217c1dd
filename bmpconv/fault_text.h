// How bmpconv words a fault: the dialog programs' text, then in
// parentheses what was found, all on one line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/converter.h"

namespace bmpconv::cli {

// A name as it is shown in a one-line message: control characters written
// as \n, \r, \t or \xNN.
[[nodiscard]] std::string Shown(std::string_view name);

// "TEXT (FOUND)", the text without its "\r"; the text alone when nothing
// was found.
[[nodiscard]] std::string WithFound(std::string_view text, std::string_view found);

// What a size rule found wrong: "width 300" for the planes' width rule,
// or the sides that are not whole tiles ("width 20, height 12").
[[nodiscard]] std::string WidthFound(std::int32_t width);
[[nodiscard]] std::string TileGridFound(int side, std::int32_t width, std::int32_t height);

// Why a file of `length` bytes gave "File error": empty, too large, or what
// the system said of the read (`readError`; empty when it only fell short).
[[nodiscard]] std::string FileErrorReason(std::uint64_t length, std::string readError);

}  // namespace bmpconv::cli
