/*
 * Turns the bitmap's colour table into palette file bytes and builds the name to go with them. The
 * typed answer is reduced to a format once, and that format drives both the encoding and the name,
 * so the two agree.
 */
#include "core/palette.h"

#include <algorithm>
#include <string>

#include "core/source_bitmap.h"

namespace bmpconv {

PaletteFormat DecidePaletteFormat(std::string_view answer) {
    return answer == "12" ? PaletteFormat::Bits12 : PaletteFormat::Bits24;
}

std::string_view PaletteAnswer(PaletteFormat format) {
    return format == PaletteFormat::Bits12 ? "12" : "24";
}

PaletteBytes EncodePalette(ByteView sourceBytes, PaletteFormat format) {
    // The table as the file holds it; whatever lies past the end reads as 0.
    std::array<std::uint8_t, 4 * kPaletteEntries> table{};
    const std::uint64_t tableOffset = ColourTableOffset(sourceBytes);
    // Tested before the cast and subspan, which must not start past the end. A file that stops 10
    // bytes into the table gives entries 0 and 1 whole, and entry 2 with a red of 0.
    if (sourceBytes.size() > tableOffset) {
        const ByteView present = sourceBytes.subspan(static_cast<std::size_t>(tableOffset));
        std::copy_n(present.begin(), std::min(present.size(), table.size()), table.begin());
    }
    PaletteBytes palette;
    std::uint8_t* out = palette.storage_.data();
    for (std::size_t entry = 0; entry < kPaletteEntries; ++entry) {
        // Entries are four bytes, blue first; the fourth is not used.
        const std::uint8_t blue = table[4 * entry];
        const std::uint8_t green = table[4 * entry + 1];
        const std::uint8_t red = table[4 * entry + 2];
        // Keeps the high four bits of each channel: red 0x12, green 0x34, blue 0x56 become 0x01,
        // 0x35.
        if (format == PaletteFormat::Bits12) {
            *out++ = static_cast<std::uint8_t>(red >> 4);
            *out++ = static_cast<std::uint8_t>((green & 0xF0) | (blue >> 4));
        } else {
            *out++ = red;
            *out++ = green;
            *out++ = blue;
        }
    }
    palette.length_ = static_cast<std::size_t>(out - palette.storage_.data());
    return palette;
}

std::string PaletteFileName(std::string_view baseName, PaletteFormat format) {
    std::string name(baseName);
    name += '_';
    name += PaletteAnswer(format);
    name += "bit_palette.bin";
    return name;
}

}  // namespace bmpconv
