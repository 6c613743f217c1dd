/*
 * Supplies the texts, checks and conversion step that turn the shared converter run into the
 * bitplane one.
 */
#include "planeconv/profile.h"

#include "planeconv/bitplanes.h"

namespace bmpconv::planeconv {

const ConverterProfile& Profile() {
    // Built once, on the first call, so the returned reference stays valid; entries must keep
    // ConverterProfile's declaration order, or this won't compile.
    static const ConverterProfile profile{
        .greetingText =
            "This util generates raw planar format bitplanes from a 256 colour Windows .BMP File\r",
        .noSourceTitle = "BMP to Charset converter",
        .workBufferTitle = "BMP to Charset Converter",
        .destinationBufferTitle = "BMP to Charset Converter",
        .paletteQuestionTitle = kQuestionTitle,
        .sizeRule = CheckWidthRule,
        .questionBeforeWorkBuffer = AskPlaneCount,
        .convert = EncodeBitplanes,
        .dataSaveTitle = "Save Bitplane Data As..",
        .dataNameEnding = "_bitplanes.bin",
    };
    return profile;
}

}  // namespace bmpconv::planeconv
