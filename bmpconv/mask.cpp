/*
 * Packs eight pixels at a time into one mask byte, finishes a row, then duplicates it as often as
 * asked before moving on.
 */
#include "bmpconv/mask.h"

#include <cstring>

namespace bmpconv::cli {

std::optional<ConvertedData> EncodeMask(ByteView indexes, std::uint32_t width, std::uint32_t height, MaskForm form,
                                        int rowRepeats) {
    const std::size_t rowBytes = width / 8;
    // Must be at least 1, because the first copy of each row is written whatever the count.
    const auto repeats = static_cast<std::size_t>(rowRepeats);
    const std::size_t length = rowBytes * height * repeats;
    std::optional<ByteBuffer> buffer = MakeZeroedBuffer(static_cast<std::int64_t>(length));
    if (!buffer) {
        return std::nullopt;
    }
    const std::uint8_t flip = form == MaskForm::Inverted ? 0xFF : 0x00;
    std::uint8_t* out = buffer->data();
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* row = indexes.data() + y * width;
        // A plain loop over the bytes: compilers make vector code of it.
        for (std::size_t group = 0; group < rowBytes; ++group) {
            const std::uint8_t* eight = row + 8 * group;
            unsigned byte = 0;
            for (std::size_t k = 0; k < 8; ++k) {
                // Indexes 5 0 0 0 0 0 0 1 give 0x81, which the flip turns into 0x7E for the
                // inverted form.
                byte |= (eight[k] != 0 ? 1U : 0U) << (7 - k);
            }
            out[group] = static_cast<std::uint8_t>(byte ^ flip);
        }
        for (std::size_t copy = 1; copy < repeats; ++copy) {
            std::memcpy(out + copy * rowBytes, out, rowBytes);
        }
        // With width 16 and 4 repeats, each picture row moves the output on by 8 bytes.
        out += rowBytes * repeats;
    }
    return ConvertedData{std::move(*buffer), length};
}

}  // namespace bmpconv::cli
