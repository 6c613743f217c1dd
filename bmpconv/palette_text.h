// Palettes kept as text, told apart by their first line:
//
//   GIMP palette (.gpl)          JASC-PAL (.pal)
//     GIMP Palette                 JASC-PAL
//     Name: Title screen           0100
//     Columns: 16                  2
//     # a comment                  0 0 0
//       0   0   0  Black           255 255 255
//     255 255 255  White
//
// GIMP palettes may hold comments, blank lines and the Name and Columns
// lines anywhere; each colour line gives red, green and blue (0 to 255)
// and perhaps a name. A JASC-PAL file gives its version (0100), its count
// and exactly that many colour lines. Either holds 1 to 256 colours.
#pragma once

#include <string>
#include <variant>

#include "bmpconv/picture.h"
#include "core/converter.h"

namespace bmpconv::cli {

// Files longer than this are no palettes.
inline constexpr std::size_t kMostTextPaletteBytes = 1 << 20;

// Whether `file` begins as a GIMP palette or a JASC-PAL file.
[[nodiscard]] bool IsTextPalette(ByteView file);

// The colours of a text palette, or what is wrong with it ("GIMP palette,
// line 4: ...").
[[nodiscard]] std::variant<Palette, std::string> ReadTextPalette(ByteView file);

}  // namespace bmpconv::cli
