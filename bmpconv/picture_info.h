// `bmpconv info`'s line for one file: what its decoder found and what the
// palette rules make of it, for someone finding out why a picture is
// refused or how many bitplanes it needs. After the file's name and ": ":
//
//   PNG indexed 4-bit, 320x256, 14 colours, highest index 13, 4 bitplanes
//   PNG RGBA 8-bit, 320x256, 40 colours, highest index 39, 6 bitplanes, 4 merge at 12 bits
//   PNG RGB 8-bit, 640x480, 5000 colours, too many for 8 bitplanes, 3800 merge at 12 bits
//   BMP 8-bit, 0x0, no pixels
//
// - The format, in the decoder's words; width x height.
// - Indexed: the colours are the indexes the pixels use, and the highest
//   of them.
// - Colour: the colours are the entries the palette rules give it at 24
//   bits, entry 0 for transparent pixels included, the highest index the
//   last of them. "k merge at 12 bits": at 12 bits, k of them are alike to
//   an earlier one, and the palette has k fewer.
// - The bitplanes: the fewest (at least 1) that hold the highest index.
#pragma once

#include <optional>
#include <string>

#include "bmpconv/picture.h"

namespace bmpconv::cli {

// The line's text after "FILE: "; nothing when the memory to count a
// colour picture's colours in (2 MiB) cannot be had.
[[nodiscard]] std::optional<std::string> DescribePicture(const DecodedPicture& decoded);

}  // namespace bmpconv::cli
