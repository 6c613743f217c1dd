// bmpconv's outputs from a picture, in-process: every kind with its
// options, on pictures of every small size, against the independent models
// (tests/support/reference.h, batch_reference.h, hardware_reference.h).
// A picture either gives the fault its size rule or depth rule names, or
// files equal to the models'.
//
// Input: byte 0 the kind and its options, byte 1 the width (1 to 72), byte
// 2 the height (1 to 40), byte 3 more options; then the indexes, top row
// first (bytes past the input are 0).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "bmpconv/pipeline.h"
#include "tests/support/batch_reference.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/hardware_reference.h"
#include "tests/support/reference.h"

namespace {

using namespace bmpconv;
using Files = std::map<std::string, Bytes>;

// Aborts instead of returning, so the fuzzer records the input as a crash; unlike assert, it also
// works in builds with NDEBUG.
void Require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "broken rule: %s\n", what);
        std::abort();
    }
}

int HighestIndex(const Bytes& pixels) {
    int highest = 0;
    for (const std::uint8_t p : pixels) highest = std::max<int>(highest, p);
    return highest;
}

// The fewest bitplanes that hold the index, and at least one: 0 and 1 give 1, 5 gives 3, 255 gives
// 8. The index must not be negative, or the shift would never reach 0.
int PlanesFor(int index) {
    int planes = 1;
    while ((index >> planes) != 0) ++planes;
    return planes;
}

}  // namespace

// Builds a choice of outputs and a picture from the input, noting on the way whether the size rule
// holds and how many bits an index may have. One conversion is then judged in a fixed order: size
// rule, depth rule, and last the files, which are compared only when neither rule refuses the
// picture.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) {
        return 0;
    }
    const std::uint8_t flags = data[0], more = data[3];
    // Byte 71 gives a width of 72, and byte 72 wraps round to 1. Widths that are no multiple of 8
    // are let through on purpose, as the refusals are checked too.
    const std::int64_t w = data[1] % 72 + 1, h = data[2] % 40 + 1;
    Bytes pixels(static_cast<std::size_t>(w * h), 0);
    for (std::size_t i = 0; i < pixels.size() && 4 + i < size; ++i) pixels[i] = data[4 + i];

    cli::OutputChoice choice;
    // These two bits mean something different for each kind; the switch below gives them their
    // meaning.
    const bool variant = (flags & 8) != 0, other = (flags & 16) != 0;
    choice.lowBits = (flags & 32) != 0;
    choice.preview = (flags & 64) != 0;
    // The cast needs the enum's six forms to be numbered 0 to 5, in the order of formNames further
    // down. The same byte also steers the count, the sprite position and the text form, so these
    // options vary together.
    choice.palette.form = static_cast<cli::PaletteForm>(more % 6);
    // Copper is always asked for 32 colours. Other forms get 1 to 256: a byte of 0 gives 1, and 73
    // gives 511 % 256 + 1 = 256.
    choice.palette.count = choice.palette.form == cli::PaletteForm::Copper ? 32 : 1 + (more * 7) % 256;
    int limit = 8;  // bits the output holds
    bool sizeHolds = true;
    switch (flags & 7) {
        case 0:
        case 5:
            choice.kinds = {cli::OutputKindId::Planes, cli::OutputKindId::Mask};
            choice.interleaved = variant;
            choice.mask = other ? cli::MaskForm::Inverted : cli::MaskForm::Normal;
            // Case 5 fixes the depth at 1 to 8. Case 0 leaves it at 0, where the highest index
            // decides the depth and the limit stays at 8, so no index is too deep.
            choice.depth = (flags & 7) == 5 ? 1 + more % 8 : 0;
            limit = choice.depth == 0 ? 8 : choice.depth;
            sizeHolds = w % 8 == 0;
            break;
        case 1:
        case 6:
            choice.kinds = {cli::OutputKindId::Sprites};
            choice.attached = variant;
            choice.spriteWidth = other ? 32 : 16;
            choice.depth = limit = variant ? 4 : 2;
            choice.controlWords = (flags & 7) == 6;
            // A byte of 201 puts the sprite at x 91, y 493. A height of 18 then just fits, as 493
            // + 18 = 511, and 19 must be refused.
            if (more & 1) choice.at = cli::SpritePosition{more * 3 % 512, more * 5 % 512};
            // Across, it is the left edge of the last sprite that counts: a picture 64 wide in
            // sprites of 16 has it at x + 48, so x may be at most 463.
            sizeHolds = w % choice.spriteWidth == 0 &&
                        (!choice.at || (choice.at->y + h <= 511 &&
                                        choice.at->x + (w / choice.spriteWidth - 1) * choice.spriteWidth <= 511));
            break;
        case 2:
            choice.kinds = {cli::OutputKindId::Chunky};
            choice.depth = limit = variant ? 4 : other ? 2 : 8;
            // A row must fill whole bytes: 4 bits a pixel need an even width, 2 bits a multiple of
            // 4, and 8 bits take any width.
            sizeHolds = w * choice.depth % 8 == 0;
            break;
        case 3:
        case 7:
            choice.kinds = {cli::OutputKindId::TileMap};
            choice.tileSide = variant ? 8 : 16;
            choice.flips = other;
            sizeHolds = w % choice.tileSide == 0 && h % choice.tileSide == 0;
            break;
        default:
            choice.kinds = {cli::OutputKindId::Tiles};
            choice.tileSide = variant ? 8 : 16;
            sizeHolds = w % choice.tileSide == 0 && h % choice.tileSide == 0;
            break;
    }
    choice.text = (more & 0x80) != 0 ? cli::TextForm::Asm : cli::TextForm::Binary;

    cli::Picture picture;
    picture.width = static_cast<std::uint32_t>(w);
    picture.height = static_cast<std::uint32_t>(h);
    std::vector<reference::Colour> colours;
    for (int i = 0; i < 256; ++i) {
        // Within each channel all 256 values differ, so an entry taken from the wrong index
        // differs in red, green and blue before a palette form reduces them.
        const auto r = static_cast<std::uint8_t>(i * 7), g = static_cast<std::uint8_t>(255 - i),
                   b = static_cast<std::uint8_t>(i ^ 0x5A);
        picture.palette.push_back({r, g, b});
        colours.push_back({r, g, b});
    }
    picture.indexes = testing::ToBuffer(pixels);
    const cli::FileOutcome outcome = cli::ConvertPicture(std::move(picture), "f", choice);

    // Tested before the depth, so a picture that breaks both rules only has to be refused,
    // whatever its fault says.
    if (!sizeHolds) {
        Require(!outcome.Converted() && outcome.outputs.empty(), "a picture that breaks the size rule is refused");
        return 0;
    }
    const bool ruled = choice.kinds[0] != cli::OutputKindId::TileMap && choice.kinds[0] != cli::OutputKindId::Tiles;
    const int highest = HighestIndex(pixels);
    if (ruled && !choice.lowBits && PlanesFor(highest) > limit) {
        Require(!outcome.Converted(), "an index deeper than the output is refused");
        // rfind from position 0 tests the start of the text only. Highest index 5 in a 2-bit
        // sprite must begin "index 5 needs 3 bitplanes; "; the rest is left open.
        Require(outcome.fault.rfind("index " + std::to_string(highest) + " needs " +
                                        std::to_string(PlanesFor(highest)) + " bitplanes; ",
                                    0) == 0,
                "the depth fault names the highest index");
        return 0;
    }
    Files expected;
    switch (choice.kinds[0]) {
        case cli::OutputKindId::Planes: {
            // The models need the real depth, so an automatic 0 is worked out here from the
            // highest index.
            const int depth = choice.depth == 0 ? PlanesFor(highest) : choice.depth;
            expected["f_bitplanes"] = choice.interleaved ? reference::InterleavedPlanes(pixels, w, h, depth)
                                                         : reference::Planes(pixels, w, h, depth);
            expected["f_mask"] =
                reference::Mask(pixels, w, h, choice.mask == cli::MaskForm::Inverted, choice.interleaved ? depth : 1);
            break;
        }
        case cli::OutputKindId::Sprites:
            expected["f_sprites"] =
                reference::Sprites(pixels, w, h,
                                   {choice.spriteWidth, choice.attached, choice.controlWords, choice.at.has_value(),
                                    choice.at ? choice.at->x : 0, choice.at ? choice.at->y : 0});
            break;
        case cli::OutputKindId::Chunky: {
            Bytes low = pixels;
            // At depth 2 the mask is 3, so index 7 becomes 3. This changes pixels only when
            // lowBits is set, since deeper indexes were otherwise refused above.
            for (auto& p : low) p = static_cast<std::uint8_t>(p & ((1 << choice.depth) - 1));
            expected["f_chunky"] = reference::Chunky(low, choice.depth);
            break;
        }
        case cli::OutputKindId::TileMap: {
            const auto map = reference::TileMap(pixels, w, h, choice.tileSide, choice.flips);
            // The largest picture, 72 x 40, has just 45 tiles of side 8.
            Require(map.has_value(), "a small picture has few tiles");
            expected["f_tiles"] = map->tiles;
            expected["f_tilemap"] = map->map;
            break;
        }
        default:
            expected["f_tiles"] = reference::SquareTiles(pixels, w, h, choice.tileSide);
            break;
    }
    Require(outcome.Converted(), "a picture within the rules converts");
    const char* const formNames[] = {"12bit", "24bit", "32bit", "loadrgb32", "copper", "copper_aga"};
    const std::string paletteName = "f_" + std::string(formNames[more % 6]) + "_palette";
    expected[paletteName] =
        reference::PaletteForm(colours, static_cast<reference::Form>(choice.palette.form), choice.palette.count, false);
    std::size_t previews = 0;
    for (const cli::NamedData& output : outcome.outputs) {
        const Bytes bytes = testing::ToBytes(output.data.Produced());
        if (output.name.ends_with(".png")) {
            // Previews are only counted; their contents are not compared.
            ++previews;
            continue;
        }
        const std::string stem = output.name.substr(0, output.name.rfind('.'));
        Require(expected.contains(stem), "every output is one the models know");
        const Bytes& wanted = expected[stem];
        if (choice.text == cli::TextForm::Binary) {
            Require(output.name.ends_with(".bin") && bytes == wanted, "the bytes match the model");
        } else {
            // The text holds each byte as $XX, 16 a line.
            std::string text(bytes.begin(), bytes.end());
            std::size_t found = 0;
            // Each $ starts one byte, so "$5A" must equal 90. The count is tested before wanted is
            // indexed, which stops a text with too many bytes from reading past its end.
            for (std::size_t at = text.find('$'); at != std::string::npos; at = text.find('$', at + 1), ++found) {
                Require(found < wanted.size() && std::stoi(text.substr(at + 1, 2), nullptr, 16) == wanted[found],
                        "the source text's bytes match the model");
            }
            // The loop alone would accept a text that ends early.
            Require(found == wanted.size(), "the source text holds every byte");
        }
        // Erasing makes a second output with the same stem fail the lookup, and leaves behind any
        // file that was never made. It has to come last, as wanted refers into the map.
        expected.erase(stem);
    }
    Require(expected.empty(), "every file the models expect is made");
    // Planes come with a mask as a second kind, so they give two previews; the other kinds give
    // one.
    Require(previews == (choice.preview ? choice.kinds.size() : 0), "one preview a kind when asked for");
    return 0;
}
