/*
 * Builds the one-line description of a decoded picture from its format, its size and a count of
 * its colours. DescribePicture sends the two forms different ways: an indexed picture is counted
 * by the indexes its pixels use, a colour picture through CountColours. Both meet in
 * ColoursAndPlanes, which words the result. Only the colour way can fail, and then there is no
 * line at all.
 */
#include "bmpconv/picture_info.h"

#include <array>

#include "bmpconv/colour_palette.h"

namespace bmpconv::cli {

namespace {

// For 13 the shifts give 6, 3, 1 and 0, so 4 planes; for 0 the answer is 1. The bound of 64
// prevents a shift by the full width of the type, which is undefined.
int PlanesFor(std::uint64_t highestIndex) {
    int planes = 1;
    while (planes < 64 && (highestIndex >> planes) != 0) {
        ++planes;
    }
    return planes;
}

// ", 14 colours, highest index 13, 4 bitplanes" when `colours` fit in 8
// bitplanes, else ", 300 colours, too many for 8 bitplanes".
std::string ColoursAndPlanes(std::uint64_t colours, std::uint64_t highestIndex) {
    std::string text = ", " + std::to_string(colours) + (colours == 1 ? " colour" : " colours");
    // The highest index decides, not the number of colours: a picture using only indexes 0 and 200
    // has 2 colours but needs 8 bitplanes.
    if (highestIndex > 255) {
        return text + ", too many for 8 bitplanes";
    }
    const int planes = PlanesFor(highestIndex);
    return text + ", highest index " + std::to_string(highestIndex) + ", " + std::to_string(planes) +
           (planes == 1 ? " bitplane" : " bitplanes");
}

std::string IndexedColours(const Picture& picture) {
    // One flag for each value a byte can have. The palette is not looked at, so two used entries
    // of the same colour count as two.
    std::array<bool, 256> used{};
    for (const std::uint8_t index : picture.indexes) {
        used[index] = true;
    }
    std::uint64_t colours = 0;
    std::uint64_t highest = 0;
    for (std::size_t index = 0; index < used.size(); ++index) {
        if (used[index]) {
            ++colours;
            highest = index;
        }
    }
    return ColoursAndPlanes(colours, highest);
}

std::optional<std::string> ColourColours(const Picture& picture) {
    const std::optional<std::uint64_t> full = CountColours(picture.rgba, FullComponents(), std::nullopt);
    const std::optional<std::uint64_t> twelve = CountColours(picture.rgba, TopFourBits(), std::nullopt);
    if (!full || !twelve) {
        return std::nullopt;
    }
    // Indexes run from 0, so the highest is one less than the count. A count of 0 would wrap
    // around here; DescribePicture returns earlier for a picture without pixels.
    return ColoursAndPlanes(*full, *full - 1) + ", " + std::to_string(*full - *twelve) + " merge at 12 bits";
}

}  // namespace

std::optional<std::string> DescribePicture(const DecodedPicture& decoded) {
    const Picture& picture = decoded.picture;
    std::string line = decoded.format + ", " + std::to_string(picture.width) + "x" + std::to_string(picture.height);
    if (picture.indexes.empty() && picture.rgba.empty()) {
        return line + ", no pixels";
    }
    const std::optional<std::string> colours = picture.IsColour() ? ColourColours(picture) : IndexedColours(picture);
    if (!colours) {
        return std::nullopt;
    }
    return line + *colours;
}

}  // namespace bmpconv::cli
