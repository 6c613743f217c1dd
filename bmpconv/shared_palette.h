// One palette for many pictures, as games share one (--remap FILE): read
// from a palette file or from a picture's own palette, and each picture
// mapped onto it by colour.
//
// - Colours are compared as the palette form stores them; each colour a
//   pixel uses takes the first entry equal to it. Entries no pixel uses
//   need not be anywhere in the picture.
// - Transparent pixels (alpha below 128), and pixels of the key colour,
//   take index 0.
// - The palette written is the shared one.
// - A colour that is not in the shared palette is a fault naming it and
//   the first pixel of it: "colour #12AB34 at (17, 3) is not in the
//   palette of shared.gpl".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "bmpconv/colour_form.h"
#include "bmpconv/colour_palette.h"
#include "bmpconv/picture.h"
#include "core/converter.h"

namespace bmpconv::cli {

// The colours of a shared palette's file: a GIMP palette or JASC-PAL file
// (see palette_text.h), an IFF file's colour map (a CMAP alone included),
// or any other indexed picture a decoder reads, whose palette is taken
// whatever its pixels are. Or what is wrong with it.
[[nodiscard]] std::variant<Palette, std::string> ReadSharedPalette(ByteView file);

struct SharedPalette {
    Palette colours;   // 1 to 256
    std::string name;  // how the faults call it: the file as it was given
};

// The picture in indexes of `shared` and with its palette; the colour
// form, if any, is released.
[[nodiscard]] PictureOutcome MapOntoPalette(Picture picture, const SharedPalette& shared,
                                            const ComponentForm& form, std::optional<Rgb> key);

}  // namespace bmpconv::cli
