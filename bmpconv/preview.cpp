#include "bmpconv/preview.h"

namespace bmpconv::cli {

namespace {

// Planes as the data file holds them: byte `at(p, y, g)` is group g of row y
// in plane p.
template <typename ByteOfPlane>
void GatherPlanes(std::size_t width, std::size_t height, int planeCount, ByteOfPlane at, std::uint8_t* out) {
    const std::size_t groups = width / 8;
    for (std::size_t y = 0; y < height; ++y) {
        std::uint8_t* row = out + y * width;
        for (int plane = 0; plane < planeCount; ++plane) {
            for (std::size_t group = 0; group < groups; ++group) {
                const unsigned byte = at(plane, y, group);
                for (std::size_t bit = 0; bit < 8; ++bit) {
                    row[group * 8 + bit] |= static_cast<std::uint8_t>(((byte >> (7 - bit)) & 1U) << plane);
                }
            }
        }
    }
}

}  // namespace

ColourTable ColoursOfPaletteFile(ByteView palette, PaletteFormat format) {
    ColourTable colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        if (format == PaletteFormat::Bits12) {
            const std::uint8_t red = palette[2 * i], greenBlue = palette[2 * i + 1];
            colours[i] = {static_cast<std::uint8_t>((red & 0x0F) * 17), static_cast<std::uint8_t>((greenBlue >> 4) * 17),
                          static_cast<std::uint8_t>((greenBlue & 0x0F) * 17)};
        } else {
            colours[i] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
        }
    }
    return colours;
}

std::optional<ByteBuffer> IndexesOfDataFile(const OutputChoice& choice, std::int32_t width, std::int32_t height,
                                            ByteView data) {
    if (width <= 0 || height <= 0) {
        return std::nullopt;
    }
    std::optional<ByteBuffer> indexes = MakeZeroedBuffer(static_cast<std::int64_t>(width) * height);
    if (!indexes) {
        return std::nullopt;
    }
    const auto w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
    std::uint8_t* out = indexes->data();
    if (choice.kind == DataKind::Tiles) {
        const auto side = static_cast<std::size_t>(choice.tileSide);
        const std::size_t across = w / side;
        for (std::size_t y = 0; y < h; ++y) {
            for (std::size_t x = 0; x < w; x += side) {
                const std::size_t tile = y / side * across + x / side;
                const std::uint8_t* from = data.data() + tile * side * side + y % side * side;
                std::copy(from, from + side, out + y * w + x);
            }
        }
        return indexes;
    }
    const std::size_t rowBytes = w / 8;
    const int planes = choice.planeCount;
    if (choice.interleaved) {
        GatherPlanes(w, h, planes,
                     [&](int p, std::size_t y, std::size_t g) {
                         return data[(y * static_cast<std::size_t>(planes) + static_cast<std::size_t>(p)) * rowBytes + g];
                     },
                     out);
    } else {
        GatherPlanes(w, h, planes,
                     [&](int p, std::size_t y, std::size_t g) {
                         return data[(static_cast<std::size_t>(p) * h + y) * rowBytes + g];
                     },
                     out);
    }
    return indexes;
}

std::optional<Bytes> MakePreviewPng(const OutputChoice& choice, std::int32_t width, std::int32_t height,
                                    ByteView data, ByteView palette) {
    const std::optional<ByteBuffer> indexes = IndexesOfDataFile(choice, width, height, data);
    if (!indexes) {
        return std::nullopt;
    }
    return EncodeIndexedPng(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                            ColoursOfPaletteFile(palette, choice.palette), *indexes);
}

}  // namespace bmpconv::cli
