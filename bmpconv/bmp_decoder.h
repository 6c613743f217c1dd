// BMP files into the picture model.
//
// An 8-bit, uncompressed, bottom-up bitmap of a width that is a multiple
// of 4 (the dialog programs' bitmaps) is read exactly as planeconv and
// tileconv read it: the 256-entry colour table where ColourTableOffset puts
// it (bytes past the end of the file black), rows of width bytes from the
// pixel-data offset, and the dialog programs' texts for its faults. A
// header of both sizes negative gives a picture without pixels, as they
// take it. Every other BMP is read as its header says:
// - OS/2 1.x (12-byte) and 2.x (16- to 64-byte) info headers, and the
//   Windows ones (40 bytes and longer);
// - 1-, 4- and 8-bit indexes, uncompressed or RLE8 / RLE4, bottom-up or
//   top-down (negative height); the palette is the header's count of
//   entries (all 2^bits when it gives none), indexes past it black; pixels
//   that an RLE code skips take index 0, and pixels of an RLE run past the
//   end of its row are dropped (writers encode the rows' padding);
// - 16-, 24- and 32-bit colour, uncompressed or with bit-field masks, into
//   the colour form: a field narrower than 8 bits is widened by repeating
//   its top bits, and a 32-bit pixel's fourth byte is alpha only where an
//   alpha mask says so; otherwise every pixel is opaque.
// Rows must lie inside the file before any memory is taken for them. An
// RLE picture may have at most 8256 pixels a byte of its codes (what a
// deflated PNG can reach), and its codes are walked once, without writing,
// before its picture's buffer is made.
#pragma once

#include "bmpconv/picture.h"

namespace bmpconv::cli {

// The bytes begin with "BM".
[[nodiscard]] bool LooksLikeBmp(ByteView bytes);

[[nodiscard]] DecodeOutcome DecodeBmp(ByteView file);

}  // namespace bmpconv::cli
