/*
 * Rebuilds a picture of one index byte per pixel from converted data and encodes it as an indexed
 * PNG. MakePreviewPng leaves the decoding to the kind's own decodePreview and then picks the
 * colours. The two layout decoders do not check the size of `data`, so it must cover the whole
 * picture.
 */
#include "bmpconv/preview.h"

#include <algorithm>

namespace bmpconv::cli {

std::optional<ByteBuffer> IndexesOfPlanes(ByteView data, std::uint32_t width, std::uint32_t height, int planes,
                                          PlaneStrides strides) {
    // Zeroed because the planes are ORed in one after another.
    std::optional<ByteBuffer> indexes = MakeZeroedBuffer(std::int64_t{width} * height);
    if (!indexes) {
        return std::nullopt;
    }
    const std::size_t groups = width / 8;
    for (std::size_t y = 0; y < height; ++y) {
        std::uint8_t* row = indexes->data() + y * width;
        for (int plane = 0; plane < planes; ++plane) {
            // The strides fit both plane orders. For 320 x 200 in 4 planes, plane 1 of row 2
            // starts at 8000 + 80 with whole planes in turn (strides 8000, 40), and at 40 + 320
            // with planes interleaved by row (strides 40, 160).
            const std::uint8_t* from = data.data() + static_cast<std::size_t>(plane) * strides.plane + y * strides.row;
            for (std::size_t group = 0; group < groups; ++group) {
                const unsigned byte = from[group];
                for (std::size_t bit = 0; bit < 8; ++bit) {
                    // Plane p supplies bit p of the index: byte 0x80 in plane 2 adds 4 to the
                    // group's leftmost pixel.
                    row[group * 8 + bit] |= static_cast<std::uint8_t>(((byte >> (7 - bit)) & 1U) << plane);
                }
            }
        }
    }
    return indexes;
}

std::optional<ByteBuffer> IndexesOfTiles(ByteView data, std::uint32_t width, std::uint32_t height, int side) {
    std::optional<ByteBuffer> indexes = MakeZeroedBuffer(std::int64_t{width} * height);
    if (!indexes) {
        return std::nullopt;
    }
    const auto s = static_cast<std::size_t>(side);
    // The width must be a multiple of `side`, since whole tile rows are copied.
    const std::size_t across = width / s;
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; x += s) {
            // With width 32 and side 8, pixel (16, 10) lies in tile 1 * 4 + 2 = 6, and its row
            // starts at 6 * 64 + 2 * 8 = 400.
            const std::size_t tile = y / s * across + x / s;
            const std::uint8_t* from = data.data() + tile * s * s + y % s * s;
            std::copy(from, from + s, indexes->data() + y * width + x);
        }
    }
    return indexes;
}

std::optional<Bytes> MakePreviewPng(const OutputKind& kind, std::span<const ConvertedData> files, std::uint32_t width,
                                    std::uint32_t height, const OutputChoice& choice, int depth,
                                    const ColourTable& colours) {
    const std::optional<ByteBuffer> indexes = kind.decodePreview(files, width, height, choice, depth);
    if (!indexes) {
        return std::nullopt;
    }
    ColourTable blackAndWhite{};
    blackAndWhite[1] = {255, 255, 255};
    return EncodeIndexedPng(width, height, kind.previewColours == PreviewColours::BlackAndWhite ? blackAndWhite : colours,
                            *indexes);
}

}  // namespace bmpconv::cli
