// bmpconv's IFF (ILBM and PBM) decoder and the conversion of what it gives
// (decoder_check.h), and the reading of a colour map alone.
#include "bmpconv/iff_decoder.h"
#include "fuzz/decoder_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1) {
        const auto palette = bmpconv::cli::ReadIffPalette(bmpconv::ByteView(data + 1, size - 1));
        if (const auto* entries = std::get_if<bmpconv::cli::Palette>(&palette)) {
            bmpconv::fuzzing::Require(!entries->empty() && entries->size() <= 256, "a colour map of 1 to 256 colours");
        } else {
            bmpconv::fuzzing::Require(!std::get<std::string>(palette).empty(), "a fault has a text");
        }
    }
    return bmpconv::fuzzing::CheckDecoderInput(data, size, bmpconv::cli::DecodeIff,
                                               bmpconv::cli::LooksLikeIffPicture);
}
