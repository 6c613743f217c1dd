// The command-line program's own layouts, worked out independently of the
// product code, byte by byte from the file layouts: interleaved planes,
// square tiles of any side, and the preview's colours.
#pragma once

#include <array>
#include <cstdint>

#include "core/converter.h"
#include "tests/support/reference.h"

namespace bmpconv::reference {

// Output byte n of the interleaved planar file: its row, then its plane
// within the row, then its group of eight pixels, bit 7 the leftmost.
inline Bytes InterleavedPlanes(const Bytes& topDown, std::int64_t w, std::int64_t h, int planes) {
    if (w <= 0 || h <= 0) return {};
    const std::int64_t rowBytes = w / 8;
    Bytes out(static_cast<std::size_t>(h * rowBytes * planes));
    for (std::int64_t n = 0; n < static_cast<std::int64_t>(out.size()); ++n) {
        const std::int64_t y = n / (rowBytes * planes), plane = n / rowBytes % planes, group = n % rowBytes;
        int byte = 0;
        for (int pixel = 0; pixel < 8; ++pixel) {
            const int index = topDown[static_cast<std::size_t>(y * w + group * 8 + pixel)];
            byte |= ((index >> plane) & 1) << (7 - pixel);
        }
        out[static_cast<std::size_t>(n)] = static_cast<std::uint8_t>(byte);
    }
    return out;
}

// Output byte n of a tile file with tiles of side s: tile n / s^2, in tile
// rows top to bottom; within the tile, row k / s and column k mod s.
inline Bytes SquareTiles(const Bytes& topDown, std::int64_t w, std::int64_t h, std::int64_t s) {
    if (w <= 0 || h <= 0) return {};
    Bytes out(static_cast<std::size_t>(w * h));
    for (std::int64_t n = 0; n < w * h; ++n) {
        const std::int64_t t = n / (s * s), k = n % (s * s), across = w / s;
        const std::int64_t row = t / across * s + k / s, column = t % across * s + k % s;
        out[static_cast<std::size_t>(n)] = topDown[static_cast<std::size_t>(row * w + column)];
    }
    return out;
}

// The colour a preview shows for a source pixel of the given index: the
// index cut to its low `planes` bits (8 for tiles), that entry of the
// bitmap's colour table as red, green, blue, and in 12 bits each
// component's high nibble n shown as n x 17.
inline std::array<std::uint8_t, 3> PreviewColour(const Bytes& bitmapFile, int index, int planes, bool twelveBit) {
    const std::uint64_t entry = static_cast<std::uint64_t>(index % (1 << planes));
    std::array<std::uint8_t, 3> rgb{};
    for (int c = 0; c < 3; ++c) {
        const auto value = static_cast<std::uint8_t>(Field(bitmapFile, 54 + 4 * entry + static_cast<std::uint64_t>(2 - c), 1));
        rgb[static_cast<std::size_t>(c)] = twelveBit ? static_cast<std::uint8_t>(value / 16 * 17) : value;
    }
    return rgb;
}

}  // namespace bmpconv::reference
