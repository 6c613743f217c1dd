// Writes the PNG fuzzing seeds: a layout byte followed by a PNG, for each
// bit depth, with and without interlacing, of each layout's shape, and a
// PNG that is not indexed.
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/support/png_fixture.h"

using namespace bmpconv;
using namespace bmpconv::testing;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_png_seeds OUTPUT_FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    int written = 0;
    for (const int depth : {1, 2, 4, 8}) {
        for (const bool interlaced : {false, true}) {
            // Each shape travels with the layout byte meant for it, so width, height and flags
            // have to be changed together.
            for (const auto& [width, height, flags] : {std::tuple{16u, 16u, 0x41}, std::tuple{24u, 8u, 0x11},
                                                       std::tuple{32u, 16u, 0x3E}, std::tuple{12u, 5u, 0x00}}) {
                PngSpec spec{.width = width, .height = height, .bitDepth = depth, .interlaced = interlaced};
                const unsigned colours = 1u << depth;
                // Depths 1, 2 and 4 fill their palette with 2, 4 and 16 colours. Depth 8 takes
                // every fifth value from 0 to 255, which gives 52 entries, fewer than the depth
                // allows.
                for (unsigned i = 0; i < colours && i < 256; i += depth == 8 ? 5 : 1) {
                    spec.palette.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i * 3),
                                            static_cast<std::uint8_t>(255 - i)});
                }
                for (unsigned i = 0; i < width * height; ++i) {
                    // The remainder keeps each index inside the palette: with 52 colours pixel 8
                    // gets 56 % 52 = 4.
                    spec.topDownIndexes.push_back(static_cast<std::uint8_t>(i * 7 % spec.palette.size()));
                }
                const std::optional<Bytes> png = MakePng(spec);
                if (!png) {
                    continue;
                }
                // The number advances only for a PNG that was made, so skipped ones leave no gaps
                // in the names.
                std::ofstream out(folder + "/png-" + std::to_string(written++), std::ios::binary);
                out.put(static_cast<char>(flags));
                out.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
            }
        }
    }
    // Colour type 2 is truecolour, so the bytes are samples and not indexes: 8 * 8 pixels of three
    // bytes make 192.
    const std::optional<Bytes> rgb =
        MakePng({.width = 8, .height = 8, .bitDepth = 8, .colourType = 2, .topDownIndexes = Bytes(192, 40)});
    if (rgb) {
        std::ofstream out(folder + "/png-rgb", std::ios::binary);
        out.put(0);
        out.write(reinterpret_cast<const char*>(rgb->data()), static_cast<std::streamsize>(rgb->size()));
    }
    // The truecolour seed is not counted, so success needs at least one indexed PNG.
    return written > 0 ? 0 : 1;
}
