// Writes seeds for a decoder's fuzz target (decoder_check.h's layout: a
// layout byte, then the file): the real tools' pictures of that kind from
// tests/data/decoders, and for BMP and IFF hand-made files of the kinds the
// tools do not write.
//
// Usage: make_decoder_seeds OUTPUT_FOLDER DECODER_DATA_FOLDER bmp|iff|png
#include <dirent.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/bitmap_builder.h"
#include "tests/support/picture_files.h"

using namespace bmpconv;
using namespace bmpconv::testing;

namespace {

// Numbers the seed files, picks each one's layout byte and decides the exit status.
int written = 0;

// Files are named and given layouts by call order, so a seed added in between shifts the number
// and layout of those after it. Seeds 0 and 4 both get 0x08.
void Seed(const std::string& folder, const Bytes& file) {
    // Layouts in turn: planes of 5, tiles of 16, interleaved planes, 8x8 tiles with a preview.
    static constexpr std::uint8_t kLayouts[] = {0x08, 0x01, 0x3E, 0x51};
    std::ofstream out(folder + "/seed-" + std::to_string(written), std::ios::binary);
    out.put(static_cast<char>(kLayouts[written % 4]));
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    ++written;
}

// Steps by 5 and shifts by one more every 16 indexes, so rows of 16 differ: with 16 levels the
// first row starts 0, 5, 10, 15 and the second starts at 81 % 16 = 1. Levels may go up to 256, as
// each index must fit a byte.
std::vector<std::uint8_t> Indexes(std::size_t count, unsigned levels) {
    std::vector<std::uint8_t> indexes;
    for (std::size_t i = 0; i < count; ++i) indexes.push_back(static_cast<std::uint8_t>((i * 5 + i / 16) % levels));
    return indexes;
}

void HandMadeBmps(const std::string& folder) {
    const std::vector<std::uint8_t> picture = Indexes(16 * 8, 16);
    Bytes table;
    for (int i = 0; i < 16; ++i) table.insert(table.end(), {static_cast<std::uint8_t>(i * 9), 20, 200, 0});
    Seed(folder, BuildBmp({.width = 16, .height = 8, .compression = 1, .coloursUsed = 16, .table = table,
                           .pixels = EncodeRle(picture, 16, 8, 8)}));
    Seed(folder, BuildBmp({.width = 16, .height = 8, .bits = 4, .compression = 2, .table = table,
                           .pixels = EncodeRle(picture, 16, 8, 4)}));
    // Deltas and an early end.
    Seed(folder, BuildBmp({.width = 16, .height = 16, .compression = 1, .table = table,
                           .pixels = {3, 1, 0, 2, 4, 2, 0, 3, 1, 2, 3, 0, 0, 0, 5, 5, 0, 1}}));
    Bytes packed4;
    // The left pixel goes into the high four bits: indexes 10 and 15 become 0xAF. A row of 16
    // pixels takes 8 bytes, already a multiple of four, so it needs no padding.
    for (std::size_t i = 0; i < picture.size(); i += 2) packed4.push_back(static_cast<std::uint8_t>(picture[i] << 4 | picture[i + 1]));
    Seed(folder, BuildBmp({.width = 16, .height = -8, .bits = 4, .table = table, .pixels = packed4}));
    Seed(folder, BuildBmp({.headerSize = 64, .width = 16, .height = 8, .bits = 4, .table = table, .pixels = packed4}));
    // A 12-byte header goes with palette entries of three bytes, so two colours take six. Sixteen
    // 1-bit pixels are 2 bytes, padded to 4, and 8 rows make the 32.
    Seed(folder, BuildBmp({.headerSize = 12, .width = 16, .height = 8, .bits = 1, .table = {0, 0, 0, 9, 9, 9},
                           .pixels = Bytes(32, 0x5A)}));
    Seed(folder, BuildBmp({.width = 8, .height = 8, .bits = 16, .compression = 3, .masks = {0xF800, 0x07E0, 0x001F},
                           .pixels = Bytes(128, 0x93)}));
    Seed(folder, BuildBmp({.headerSize = 108, .width = 8, .height = 8, .bits = 32, .compression = 3,
                           .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, .pixels = Bytes(256, 0x61)}));
    Seed(folder, BuildBitmap({.width = 16, .height = 16}));
    // The width and height fields sit at offsets 18 and 22, after the 14-byte file header and the
    // 4-byte header size. Patching them in the finished file leaves the pixel data of the 16 x 16
    // picture as it was.
    Bytes bothNegative = BuildBitmap({.width = 16, .height = 16});
    PutU32(bothNegative, 18, static_cast<std::uint32_t>(-16));
    PutU32(bothNegative, 22, static_cast<std::uint32_t>(-8));
    Seed(folder, bothNegative);
}

void HandMadeIffs(const std::string& folder) {
    Bytes colours;
    for (int i = 0; i < 64; ++i) colours.insert(colours.end(), {static_cast<std::uint8_t>(i * 4), 100, 7});
    Seed(folder, BuildIff({.width = 16, .height = 8, .planes = 6, .compression = 1, .colourMap = colours,
                           .viewModes = 0x80, .topDownIndexes = Indexes(128, 64)}));
    // Nine bytes are three colours, while three planes give indexes 0 to 7, so indexes 3 to 7 have
    // no entry in the colour map.
    Seed(folder, BuildIff({.width = 24, .height = 8, .planes = 3, .masking = 1, .compression = 1,
                           .colourMap = Bytes(colours.begin(), colours.begin() + 9), .topDownIndexes = Indexes(192, 8)}));
    // The indexes run past the 64 colours here too, and the extra chunk has an odd length, which
    // IFF pads to an even one.
    Seed(folder, BuildIff({.chunky = true, .width = 16, .height = 16, .planes = 8, .compression = 1,
                           .colourMap = colours, .otherChunks = {{"ANNO", {'x'}}}, .topDownIndexes = Indexes(256, 256)}));
    Seed(folder, BuildIff({.width = 16, .height = 16, .planes = 8, .colourMap = colours,
                           .topDownIndexes = Indexes(256, 256)}));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_decoder_seeds OUTPUT_FOLDER DECODER_DATA_FOLDER bmp|iff|png\n");
        return 2;
    }
    const std::string folder = argv[1], data = argv[2], kind = argv[3];
    // A folder that cannot be opened is passed over, so the hand-made seeds are still written for
    // bmp and iff.
    if (DIR* listing = ::opendir(data.c_str())) {
        // The order of readdir is not specified, so the same picture may get another number and
        // layout on another system.
        while (const dirent* entry = ::readdir(listing)) {
            const std::string name = entry->d_name;
            // The length test comes first so that the subtraction cannot wrap. For "bmp" a name
            // needs at least five characters: "a.bmp" passes, while ".", ".." and ".bmp" do not.
            if (name.size() > kind.size() + 1 && name.compare(name.size() - kind.size(), kind.size(), kind) == 0) {
                Seed(folder, ReadFileBytes(data + "/" + name));
            }
        }
        ::closedir(listing);
    }
    if (kind == "bmp") HandMadeBmps(folder);
    if (kind == "iff") HandMadeIffs(folder);
    // Fails when no seed was made, as for png with a folder that holds no matching file.
    return written > 0 ? 0 : 1;
}
