/*
 * Asks each format's recogniser in turn and hands the whole file to the first decoder that claims
 * it; a file none claims gets a one-line refusal.
 */
#include "bmpconv/decode_picture.h"

#include "bmpconv/bmp_decoder.h"
#include "bmpconv/iff_decoder.h"
#include "bmpconv/png_codec.h"
#include "core/messages.h"

namespace bmpconv::cli {

DecodeOutcome DecodePicture(ByteView file) {
    if (LooksLikePng(file)) {
        return DecodePng(file);
    }
    if (LooksLikeIffPicture(file)) {
        return DecodeIff(file);
    }
    if (LooksLikeBmp(file)) {
        return DecodeBmp(file);
    }
    std::string text(messages::kNotBmp);
    text.pop_back();  // "\r"
    return text;
}

}  // namespace bmpconv::cli
