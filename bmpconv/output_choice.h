// What the command line settles for every file of a batch: which outputs
// are made (the kinds of output_kinds.h), their layouts, the palette form
// and whether the outputs are written as binary or as source text.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bmpconv/picture.h"
#include "bmpconv/shared_palette.h"

namespace bmpconv::cli {

// The rows of the table of output kinds (output_kinds.h).
enum class OutputKindId { Planes, Mask, Tiles, TileMap, Sprites, Chunky };

enum class PaletteForm { Bits12, Bits24, Bits32, LoadRgb32, Copper, CopperAga };

struct PaletteChoice {
    PaletteForm form = PaletteForm::Bits12;
    int count = 256;     // entries written, 1 to 256 (at most 32 for copper)
    bool round = false;  // 12-bit forms: the nearest 4-bit value instead of the top four bits
};

enum class MaskForm { Normal, Inverted };

// How every output is written: raw bytes, or as assembler or C source text.
enum class TextForm { Binary, Asm, C };

// A hardware sprite's top left corner, in the display's coordinates.
struct SpritePosition {
    int x = 0;
    int y = 0;
};

struct OutputChoice {
    // The outputs made, in the order they are written (before the palette).
    std::vector<OutputKindId> kinds{OutputKindId::Planes};
    // Bits a pixel for the kinds that hold fewer than eight; 0: the fewest
    // planes (at least 1) that hold the highest index a pixel uses.
    int depth = 0;
    // How a depth fault names the limit: "-d 4 asked for 4", "sprites hold 2".
    std::string depthLimit;
    bool lowBits = false;      // keep only the low bits instead of refusing a deeper index
    bool interleaved = false;  // planes and mask: row by row instead of plane by plane
    MaskForm mask = MaskForm::Normal;
    int tileSide = 16;     // tiles and tile maps: 16 or 8
    bool flips = false;    // tile maps: mirrored tiles stored once
    int spriteWidth = 16;  // 16, 32 or 64
    bool attached = false;
    bool controlWords = false;
    std::optional<SpritePosition> at;  // fills the control words (implies controlWords)
    PaletteChoice palette;
    TextForm text = TextForm::Binary;
    bool preview = false;
    std::optional<Rgb> transparent;      // the key colour of colour pictures
    std::optional<SharedPalette> remap;  // every picture in these colours
};

}  // namespace bmpconv::cli
