// IFF pictures into the picture model: FORM ILBM (bitplanes) and FORM PBM
// (one byte a pixel).
//
// Read: BMHD, CMAP, CAMG and BODY; every other chunk is skipped, and a chunk
// of odd length is followed by one pad byte. The body is uncompressed or
// ByteRun1, each row of each plane on its own and word-aligned; 1 to 8
// planes, or 8 for PBM. Masking 1 puts a mask plane after each row's planes,
// which is skipped; masking 2 (a transparent colour) and 3 change nothing:
// the indexes are kept as they are.
//
// The palette has 2^planes entries (PBM: 256): the CMAP's colours, black
// past its end. Extra-half-brite (CAMG 0x80 with 6 planes) makes entries 32
// to 63 entries 0 to 31 with each component shifted right by one, whatever
// the CMAP holds there. HAM (CAMG 0x800) and deep pictures (more than 8
// planes) are refused with their own texts.
//
// Sizes are checked before memory is taken: an uncompressed body must hold
// every row, and a ByteRun1 body at least 1/64 of them, the most that
// ByteRun1 can expand (2 bytes to 128).
#pragma once

#include <string_view>
#include <variant>

#include "bmpconv/picture.h"

namespace bmpconv::cli {

inline constexpr std::string_view kHamRefused = "HAM pictures are not supported";
inline constexpr std::string_view kDeepRefused = "deep ILBM pictures are not supported";

// The bytes begin with "FORM", a length and "ILBM" or "PBM ".
[[nodiscard]] bool LooksLikeIffPicture(ByteView bytes);

[[nodiscard]] DecodeOutcome DecodeIff(ByteView file);

// The colour map alone, of a picture or of a file that holds nothing else
// (no BODY, as paint programs save palettes): the CMAP's colours, at most
// 256, and with extra-half-brite (CAMG 0x80, BMHD of 6 planes) 64, entries
// 32 to 63 the halves of 0 to 31. The fault's text otherwise.
[[nodiscard]] std::variant<Palette, std::string> ReadIffPalette(ByteView file);

}  // namespace bmpconv::cli
