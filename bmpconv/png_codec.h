// PNG in and out, behind one small interface so that each system can use
// its own decoder: libspng on POSIX systems (png_codec_spng.cpp), the
// Windows Imaging Component on Windows (png_codec_wic.cpp). What the codecs
// share, and check before either decodes, is in png_layout.h.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "bmpconv/picture.h"
#include "bmpconv/png_layout.h"
#include "core/converter.h"

namespace bmpconv::cli {

using ColourTable = std::array<Rgb, 256>;

// Decodes any PNG into the picture model:
// - indexed colour of 1, 2, 4 or 8 bits: its indexes, and PLTE as the
//   palette; tRNS is ignored;
// - grey of 1, 2 or 4 bits: the grey level is the index, the grey ramp the
//   palette; tRNS is ignored;
// - every other kind (grey of 8 or 16 bits, grey with alpha, RGB, RGBA) in
//   the colour form: 16-bit samples give their high byte, and a tRNS colour
//   key, compared at the file's own bit depth, gives its pixels alpha 0.
// CheckPngSize is applied before any memory is taken for the picture.
// Faults: "damaged PNG: " and the decoder's reason, or the work buffer's
// text when memory cannot be had.
[[nodiscard]] DecodeOutcome DecodePng(ByteView png);

// An 8-bit indexed PNG of the given indexes (width x height, top row first)
// and colour table; nothing when it cannot be encoded.
[[nodiscard]] std::optional<Bytes> EncodeIndexedPng(std::uint32_t width, std::uint32_t height,
                                                    const ColourTable& colours, ByteView indexes);

}  // namespace bmpconv::cli
