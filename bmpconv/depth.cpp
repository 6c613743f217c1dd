#include "bmpconv/depth.h"

#include <algorithm>
#include <bit>

#include "bmpconv/bit_packing.h"

namespace bmpconv::cli {

int PlanesNeeded(ByteView indexes) {
    // The highest index and the OR of all of them have the same highest bit;
    // the OR is taken eight pixels a word.
    std::uint64_t any = 0;
    std::size_t at = 0;
    for (; at + 8 <= indexes.size(); at += 8) {
        any |= bits::LoadEight(indexes.data() + at);
    }
    for (; at < indexes.size(); ++at) {
        any |= indexes[at];
    }
    for (int shift = 32; shift >= 8; shift /= 2) {
        any |= any >> shift;
    }
    return std::max(1, static_cast<int>(std::bit_width(static_cast<unsigned>(any & 0xFF))));
}

std::optional<int> HighestIndexBeyond(ByteView indexes, int planes) {
    if (planes >= 8 || indexes.empty()) {
        return std::nullopt;
    }
    const int highest = *std::max_element(indexes.begin(), indexes.end());
    if (highest >> planes == 0) {
        return std::nullopt;
    }
    return highest;
}

std::string DepthFault(int index, std::string_view limit) {
    return "index " + std::to_string(index) + " needs " + std::to_string(std::bit_width(static_cast<unsigned>(index))) +
           " bitplanes; " + std::string(limit);
}

}  // namespace bmpconv::cli
