// Writes the seed corpus: control bytes followed by a source file, for
// valid bitmaps of each program's shape, the reference pictures and a few
// bad inputs.
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/support/bitmap_builder.h"

using namespace bmpconv;
using namespace bmpconv::testing;

namespace {

void Seed(const std::string& folder, const std::string& name, std::uint8_t flags, const Bytes& file) {
    std::ofstream out(folder + "/" + name, std::ios::binary);
    const char control[4] = {static_cast<char>(flags), 5, 0, 0};
    out.write(control, 4);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_seeds OUTPUT_FOLDER INTEROP_FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1], interop = argv[2];
    Seed(folder, "planes-8x2", 0, BuildBitmap(BitmapSpec{.width = 8, .height = 2}));
    Seed(folder, "planes-24x5", 0, BuildBitmap(BitmapSpec{.width = 24, .height = 5}));
    Seed(folder, "tiles-32x16", 1, BuildBitmap(BitmapSpec{.width = 32, .height = 16}));
    Seed(folder, "tiles-negative", 1, BuildBitmap(BitmapSpec{.width = -16, .height = -16}));
    Seed(folder, "planes-offset", 0, BuildBitmap(BitmapSpec{.width = 16, .height = 3, .infoHeaderSize = 124,
                                                            .gapBeforePixels = 68}));
    Bytes cut = BuildBitmap(BitmapSpec{.width = 16, .height = 16});
    cut.resize(600);
    Seed(folder, "tiles-cut", 1, cut);
    Seed(folder, "empty", 0, {});
    Seed(folder, "header-only", 1, Bytes(cut.begin(), cut.begin() + 54));
    for (const char* depth : {"1", "8"}) {
        Seed(folder, std::string("interop-planes-") + depth, 0, ReadFileBytes(interop + "/random" + depth + ".bmp"));
        Seed(folder, std::string("interop-tiles-") + depth, 1, ReadFileBytes(interop + "/random" + depth + ".bmp"));
    }
    return 0;
}
