/*
 * Fills one constant table with the texts and step functions of the 16x16 tile conversion, with
 * the grid check as size rule and the tiling as conversion.
 */
#include "tileconv/profile.h"

#include "tileconv/tiles.h"

namespace bmpconv::tileconv {

const ConverterProfile& Profile() {
    // Built on the first call and kept until exit, so the returned reference stays valid.
    static const ConverterProfile profile{
        .greetingText =
            "Converts 256 Colour Windows .BMP File to linear sequence of 16x16 pixel tiles\r",
        .noSourceTitle = "BMP converter",
        .workBufferTitle = "BMP Converter",
        .destinationBufferTitle = "BMP converter",
        .paletteQuestionTitle = "BMP converter",
        .sizeRule = CheckTileGrid,
        .questionBeforeWorkBuffer = nullptr,
        .convert = SequenceTiles,
        .dataSaveTitle = "Save Tile Data As..",
        .dataNameEnding = "_tiles.bin",
    };
    return profile;
}

}  // namespace bmpconv::tileconv
