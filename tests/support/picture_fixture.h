// Pictures in bmpconv's model for tests, from plain lists of pixels.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bmpconv/picture.h"
#include "tests/support/palette_model.h"

namespace bmpconv::testing {

// Copies the list into a buffer of the same length. An empty list returns a default-made buffer
// and never reaches the allocation.
inline ByteBuffer BufferOf(const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty()) return {};
    ByteBuffer buffer = *MakeZeroedBuffer(static_cast<std::int64_t>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), buffer.data());
    return buffer;
}

// A colour picture of `width` columns, its pixels top row first.
inline cli::Picture ColourPicture(std::uint32_t width, const std::vector<model::Rgba>& pixels) {
    cli::Picture picture;
    picture.width = width;
    // Needs a width above 0. The division drops a partial row from the height, but its pixels are
    // still copied: 7 pixels at width 3 give height 2 and 28 bytes.
    picture.height = static_cast<std::uint32_t>(pixels.size() / width);
    std::vector<std::uint8_t> bytes;
    for (const model::Rgba& p : pixels) bytes.insert(bytes.end(), {p.red, p.green, p.blue, p.alpha});
    picture.rgba = BufferOf(bytes);
    return picture;
}

// An indexed picture of `width` columns.
inline cli::Picture IndexedPicture(std::uint32_t width, const std::vector<std::uint8_t>& indexes,
                                   const cli::Palette& palette) {
    cli::Picture picture;
    picture.width = width;
    // Same rule as for colour pictures: the list should hold whole rows of a nonzero width.
    picture.height = static_cast<std::uint32_t>(indexes.size() / width);
    picture.palette = palette;
    picture.indexes = BufferOf(indexes);
    return picture;
}

// Keeps the palette's order, so an index means the same colour in both forms.
inline std::vector<model::Colour> ColoursOf(const cli::Palette& palette) {
    std::vector<model::Colour> colours;
    for (const cli::Rgb& c : palette) colours.push_back({c.red, c.green, c.blue});
    return colours;
}

inline std::vector<std::uint8_t> BytesOf(const ByteBuffer& buffer) { return {buffer.begin(), buffer.end()}; }

}  // namespace bmpconv::testing
