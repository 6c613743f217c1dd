// bmpconv's PNG path in-process: the decoder, the bitmap made of it, the
// run's steps and the preview. Checks that a PNG either gives a fault text
// or outputs that match the reference for the bitmap it became.
//
// Input: byte 0 chooses the layout (planes or tiles, depth, interleaving,
// tile side, palette, preview); the rest is the PNG file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "bmpconv/pipeline.h"
#include "bmpconv/png_bitmap.h"
#include "tests/support/batch_reference.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/reference.h"

namespace {

using namespace bmpconv;

void Require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "broken rule: %s\n", what);
        std::abort();
    }
}

cli::OutputChoice ReadChoice(std::uint8_t flags) {
    cli::OutputChoice choice;
    choice.kinds = {(flags & 1) != 0 ? cli::OutputKindId::Tiles : cli::OutputKindId::Planes};
    choice.depth = 1 + ((flags >> 1) & 7);
    choice.lowBits = true;
    choice.interleaved = (flags & 16) != 0;
    choice.tileSide = (flags & 16) != 0 ? 8 : 16;
    choice.palette.form = (flags & 32) != 0 ? cli::PaletteForm::Bits24 : cli::PaletteForm::Bits12;
    choice.preview = (flags & 64) != 0;
    return choice;
}

// The output whose name ends so, if it was made.
const cli::NamedData* OutputEndingIn(const cli::FileOutcome& outcome, std::string_view ending) {
    for (const cli::NamedData& output : outcome.outputs) {
        if (output.name.ends_with(ending)) {
            return &output;
        }
    }
    return nullptr;
}

// The size the PNG's header declares; pictures too large for a short
// fuzzing run (a few kilobytes of IDAT can declare gigabytes) are skipped.
bool DeclaresHugePicture(ByteView png) {
    if (png.size() < 24) {
        return false;
    }
    const auto field = [&](std::size_t at) {
        return std::uint64_t{png[at]} << 24 | std::uint64_t{png[at + 1]} << 16 | std::uint64_t{png[at + 2]} << 8 |
               png[at + 3];
    };
    return field(16) * field(20) > (std::uint64_t{1} << 22);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const cli::OutputChoice choice = ReadChoice(data[0]);
    const ByteView png(data + 1, size - 1);
    if (!cli::LooksLikePng(png) || DeclaresHugePicture(png)) {
        return 0;
    }
    // The bitmap the PNG becomes, judged by the reference as a source file.
    cli::PngAsBitmap bitmap = cli::ConvertPngToBitmap(png);
    const cli::FileOutcome outcome = cli::ConvertSource(testing::ToBuffer(png), "fuzz", choice);
    if (const auto* fault = std::get_if<std::string>(&bitmap)) {
        Require(!outcome.Converted() && outcome.fault == cli::WithoutReturn(*fault), "a PNG fault is the file's fault");
        Require(!fault->empty(), "a PNG fault has a text");
        return 0;
    }
    const Bytes bitmapFile = testing::ToBytes(std::get<ByteBuffer>(bitmap));
    const bool tiles = choice.kinds[0] == cli::OutputKindId::Tiles;
    // planeconv's reference gives the top-down pixels of any picture whose
    // width is a multiple of 8, which every layout's rule implies.
    const reference::Expected expected =
        reference::ExpectFromFile(reference::Rules(reference::Program::Planes), bitmapFile);
    const std::int64_t w = expected.width, h = expected.height;
    Require(w > 0 && h > 0, "a decoded PNG has a size");
    const bool ruleHolds = tiles ? (w % choice.tileSide == 0 && h % choice.tileSide == 0) : w % 8 == 0;
    Require(outcome.Converted() == ruleHolds, "a decoded PNG converts exactly when its size rule holds");
    if (!outcome.Converted()) {
        return 0;
    }
    Require(!expected.fault && !expected.workBufferFails, "the reference converts it too");
    const Bytes& topDown = expected.topDown;
    Bytes wanted;
    if (tiles) {
        wanted = reference::SquareTiles(topDown, w, h, choice.tileSide);
    } else {
        wanted = choice.interleaved ? reference::InterleavedPlanes(topDown, w, h, choice.depth)
                                    : reference::Planes(topDown, w, h, choice.depth);
    }
    const cli::NamedData* dataFile = OutputEndingIn(outcome, tiles ? "_tiles.bin" : "_bitplanes.bin");
    const cli::NamedData* palette = OutputEndingIn(outcome, "_palette.bin");
    Require(dataFile && testing::ToBytes(dataFile->data.Produced()) == wanted, "the data bytes match the reference");
    Require(palette && testing::ToBytes(palette->data.Produced()) ==
                           reference::Palette(bitmapFile, choice.palette.form == cli::PaletteForm::Bits12),
            "the palette bytes match the reference");
    Require((OutputEndingIn(outcome, "_preview.png") != nullptr) == choice.preview, "a preview exactly when asked for");
    return 0;
}
