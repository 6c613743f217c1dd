// bmpconv's BMP decoder and the conversion of what it gives (decoder_check.h).
#include "bmpconv/bmp_decoder.h"
#include "fuzz/decoder_check.h"

namespace {

// The entry point reads "BM" files as BMP unless they begin as another format.
bool SentToTheBmpDecoder(bmpconv::ByteView file) { return bmpconv::cli::LooksLikeBmp(file); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return bmpconv::fuzzing::CheckDecoderInput(data, size, bmpconv::cli::DecodeBmp, SentToTheBmpDecoder);
}
