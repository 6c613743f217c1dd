// The palette file in each form the hardware reads, and the colours a
// palette file stands for (which the preview shows).
//
// Every form holds the first `count` entries of the picture's palette;
// entries past the palette's end are black. Words are big-endian.
//   12         2 bytes a colour: 0x0R 0xGB
//   24         R G B
//   32         0x00 R G B
//   loadrgb32  count (16 bits), first index 0 (16 bits), then R, G and B
//              each as 32 bits with the byte repeated four times, then a
//              32-bit 0
//   copper     for colour i the words 0x0180 + 2i and 0x0RGB
//   copper-aga for each bank b of 32 colours: 0x0106, b << 13, then for
//              each colour j of the bank 0x0180 + 2j and the high nibbles
//              0x0RGB; then 0x0106, (b << 13) | 0x0200, then 0x0180 + 2j
//              and the low nibbles
// The 12-bit forms (12 and copper) take each component's top four bits, or
// with `round` its nearest 4-bit value, (v + 8) / 17.
#pragma once

#include <string_view>

#include "bmpconv/output_choice.h"
#include "bmpconv/picture.h"
#include "bmpconv/png_codec.h"
#include "core/converter.h"

namespace bmpconv::cli {

// The most entries a copper list of 12-bit colours takes: the 32 colour registers.
inline constexpr int kCopperColours = 32;

// The form's part of the palette file's name: BaseName_NAME_palette.
[[nodiscard]] std::string_view PaletteFormName(PaletteForm form);

// True for the forms whose components are 4 bits (12 and copper).
[[nodiscard]] bool IsTwelveBitForm(PaletteForm form);

[[nodiscard]] Bytes EncodePaletteForm(const Palette& palette, const PaletteChoice& choice);

// The colours a palette file of this form and count holds, entries past
// the count black (a 4-bit component n as n x 17).
[[nodiscard]] ColourTable ColoursOfPaletteForm(ByteView file, const PaletteChoice& choice);

}  // namespace bmpconv::cli
