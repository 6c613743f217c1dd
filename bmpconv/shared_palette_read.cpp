// Reading a shared palette's file. It is apart from the mapping, since it
// needs the decoders of every picture format.
#include "bmpconv/shared_palette.h"

#include "bmpconv/decode_picture.h"
#include "bmpconv/iff_decoder.h"
#include "bmpconv/palette_text.h"

namespace bmpconv::cli {

std::variant<Palette, std::string> ReadSharedPalette(ByteView file) {
    if (IsTextPalette(file)) {
        return ReadTextPalette(file);
    }
    // An IFF file's colour map is read alone, so that a file holding
    // nothing else (as paint programs save palettes) serves as well.
    if (LooksLikeIffPicture(file)) {
        return ReadIffPalette(file);
    }
    DecodeOutcome decoded = DecodePicture(file);
    if (std::string* fault = std::get_if<std::string>(&decoded)) {
        return std::move(*fault);
    }
    Picture& picture = std::get<DecodedPicture>(decoded).picture;
    if (picture.IsColour() || picture.palette.empty()) {
        return std::string("a picture without a palette");
    }
    return std::move(picture.palette);
}

}  // namespace bmpconv::cli
