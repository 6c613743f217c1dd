// The planar encoding's inner loop, one version per instruction set, all
// giving the same bytes.
//
// The work buffer's rows follow one another and every row holds whole
// groups of eight pixels, so the picture is one run of `groups` groups:
// byte g of plane p holds bit p of pixels 8g to 8g + 7, bit 7 the first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "simd/simd.h"

namespace bmpconv::planeconv {

// Writes planes 0 to planeCount - 1 (planeCount from 1 to 8; any other
// count writes nothing) of `groups` groups of eight pixels; plane p goes to
// out + p * groups.
void EncodePlaneGroups(simd::Path path, const std::uint8_t* pixels, std::size_t groups, int planeCount,
                       std::uint8_t* out);

}  // namespace bmpconv::planeconv
