// The preview: the picture decoded back from an output's files as written
// and shown in the colours of the palette file as written, so that it shows
// what the hardware shows, the loss of planes and of colour depth included.
// Each kind's decoder is a row of output_kinds.h; the decoders of the
// planar and tiled layouts live here.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "bmpconv/output_kinds.h"
#include "bmpconv/png_codec.h"

namespace bmpconv::cli {

// Where byte g of row y of plane p lies: p x plane + y x row + g.
struct PlaneStrides {
    std::size_t plane = 0;
    std::size_t row = 0;
};

// The indexes that `planes` planes of a width x height picture hold (width
// a multiple of 8, bit 7 the leftmost pixel). Nothing when the buffer
// cannot be had.
[[nodiscard]] std::optional<ByteBuffer> IndexesOfPlanes(ByteView data, std::uint32_t width, std::uint32_t height,
                                                        int planes, PlaneStrides strides);

// The indexes that square tiles of `side`, tile after tile, hold.
[[nodiscard]] std::optional<ByteBuffer> IndexesOfTiles(ByteView data, std::uint32_t width, std::uint32_t height,
                                                       int side);

// One kind's preview PNG, decoded from its files by the kind's row and
// shown in `colours` (or in black and white, as the row says). Nothing
// when it cannot be made.
[[nodiscard]] std::optional<Bytes> MakePreviewPng(const OutputKind& kind, std::span<const ConvertedData> files,
                                                  std::uint32_t width, std::uint32_t height,
                                                  const OutputChoice& choice, int depth, const ColourTable& colours);

}  // namespace bmpconv::cli
