// Chunky pixels: rows top to bottom, pixels left to right, packed whole.
//   8 bits: one byte a pixel.
//   4 bits: two pixels a byte, the first in the high nibble.
//   2 bits: four pixels a byte, the first in the top two bits.
// Each pixel keeps the low `depth` bits of its index; width x depth is a
// multiple of 8, so every row ends on a byte.
#pragma once

#include <cstdint>
#include <optional>

#include "core/converter.h"

namespace bmpconv::cli {

// `depth` is 2, 4 or 8, and the number of indexes a multiple of the pixels
// a byte holds. Nothing when the buffer cannot be had.
[[nodiscard]] std::optional<ConvertedData> EncodeChunky(ByteView indexes, int depth);

// The indexes back from chunky bytes of `pixelCount` pixels; nothing when
// the buffer cannot be had.
[[nodiscard]] std::optional<ByteBuffer> DecodeChunky(ByteView chunky, std::size_t pixelCount, int depth);

}  // namespace bmpconv::cli
