// The palette file of a picture: its palette's entries, black past its
// length, as 256 entries of 12 bits (0x0R, 0xGB) or 24 bits (R, G, B): the
// forms the dialog programs write.
#pragma once

#include "bmpconv/picture.h"
#include "core/palette.h"

namespace bmpconv::cli {

[[nodiscard]] Bytes EncodePaletteFile(const Palette& palette, PaletteFormat format);

}  // namespace bmpconv::cli
