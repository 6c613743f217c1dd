// bmpconv's PNG decoder and the conversion of what it gives (decoder_check.h).
#include "bmpconv/png_codec.h"
#include "fuzz/decoder_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return bmpconv::fuzzing::CheckDecoderInput(data, size, bmpconv::cli::DecodePng, bmpconv::cli::LooksLikePng);
}
