/*
 * Writes a palette at a fixed length of 256 entries, which makes 512 bytes at 12 bits and 768 at
 * 24.
 */
#include "bmpconv/palette_file.h"

namespace bmpconv::cli {

Bytes EncodePaletteFile(const Palette& palette, PaletteFormat format) {
    Bytes bytes;
    bytes.reserve(kPaletteEntries * 3);
    for (std::size_t entry = 0; entry < kPaletteEntries; ++entry) {
        const Rgb colour = entry < palette.size() ? palette[entry] : Rgb{};
        if (format == PaletteFormat::Bits12) {
            // The colour 0x12, 0xAB, 0xCD becomes the bytes 0x01 0xAC.
            bytes.push_back(static_cast<std::uint8_t>(colour.red >> 4));
            bytes.push_back(static_cast<std::uint8_t>((colour.green & 0xF0) | (colour.blue >> 4)));
        } else {
            bytes.insert(bytes.end(), {colour.red, colour.green, colour.blue});
        }
    }
    return bytes;
}

}  // namespace bmpconv::cli
