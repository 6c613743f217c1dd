// The one entry point from a file's bytes to the picture model. The content
// decides, never the name: the PNG signature, "BM", or "FORM" with "ILBM" or
// "PBM ". Anything else is refused with the dialog programs' text for a file
// that is not a bitmap.
#pragma once

#include "bmpconv/picture.h"

namespace bmpconv::cli {

[[nodiscard]] DecodeOutcome DecodePicture(ByteView file);

}  // namespace bmpconv::cli
