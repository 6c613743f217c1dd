// The preview: the picture decoded back from the data bytes as written and
// shown in the colours of the palette bytes as written (a 12-bit component
// n as n x 17), so that it shows the round trip, the loss of planes and of
// colour depth included.
#pragma once

#include <cstdint>
#include <optional>

#include "bmpconv/pipeline.h"
#include "bmpconv/png_codec.h"

namespace bmpconv::cli {

// The palette file's bytes (512 or 768) as the colours they stand for.
[[nodiscard]] ColourTable ColoursOfPaletteFile(ByteView palette, PaletteFormat format);

// The palette indexes, top row first, that the data bytes of this layout
// hold for a width x height picture. Nothing when the buffer cannot be had.
[[nodiscard]] std::optional<ByteBuffer> IndexesOfDataFile(const OutputChoice& choice, std::int32_t width,
                                                          std::int32_t height, ByteView data);

// Both as one PNG. Nothing for a picture with no pixels or when it cannot
// be encoded.
[[nodiscard]] std::optional<Bytes> MakePreviewPng(const OutputChoice& choice, std::int32_t width,
                                                  std::int32_t height, ByteView data, ByteView palette);

}  // namespace bmpconv::cli
