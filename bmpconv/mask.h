// The blitter mask: one plane with bit 1 where the pixel's whole index is
// not 0 (inverted: where it is 0), rows top to bottom, width / 8 bytes a
// row, bit 7 the leftmost pixel. Each row can be written several times in a
// row: an interleaved cookie-cut blit reads it once for each plane.
#pragma once

#include <cstdint>
#include <optional>

#include "bmpconv/output_choice.h"
#include "core/converter.h"

namespace bmpconv::cli {

// `indexes` holds width x height pixels, width a multiple of 8. Nothing
// when the buffer cannot be had.
[[nodiscard]] std::optional<ConvertedData> EncodeMask(ByteView indexes, std::uint32_t width, std::uint32_t height,
                                                      MaskForm form, int rowRepeats);

}  // namespace bmpconv::cli
