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
// count writes nothing) of `runs` runs of `groups` groups of eight pixels,
// the runs one after the other in `pixels`: plane p of run r goes to
// out + (r x planeCount + p) x groups. The whole picture as one run gives
// the plain planes, one run a row the planes interleaved by row.
void EncodePlaneRuns(simd::Path path, const std::uint8_t* pixels, std::size_t groups, std::size_t runs,
                     int planeCount, std::uint8_t* out);

// One run: plane p of the groups goes to out + p x groups.
inline void EncodePlaneGroups(simd::Path path, const std::uint8_t* pixels, std::size_t groups, int planeCount,
                              std::uint8_t* out) {
    EncodePlaneRuns(path, pixels, groups, 1, planeCount, out);
}

}  // namespace bmpconv::planeconv
