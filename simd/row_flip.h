// The work buffer's row copy, one version per instruction set, all giving
// the same bytes: the rows of a bottom-up picture, top row first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "simd/simd.h"

namespace bmpconv::simd {

// Copies `height` rows of `width` bytes, the last row of `firstRow` first,
// into `out` one after the other: out row y is source row height - 1 - y.
void CopyRowsBottomUp(Path path, const std::uint8_t* firstRow, std::size_t width, std::size_t height,
                      std::uint8_t* out);

}  // namespace bmpconv::simd
