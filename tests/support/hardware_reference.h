// The hardware layouts worked out independently of bmpconv's code, byte by
// byte from their descriptions with plain loops: masks, chunky pixels,
// sprites, tile maps, the palette forms and source text. Nothing here calls
// product code or reads its constants.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/converter.h"

namespace bmpconv::reference {

// Components run from 0 to 255. The default, black, stands in for entries past a palette's end.
struct Colour {
    int r = 0, g = 0, b = 0;
};

// High byte first, and bits above the low 16 are dropped: 0x106 is stored as 01 06.
inline void Word(Bytes& out, int word) {
    out.push_back(static_cast<std::uint8_t>((word >> 8) & 0xFF));
    out.push_back(static_cast<std::uint8_t>(word & 0xFF));
}

// Nothing is range-checked: x must stay below w, or the read lands in the next row.
inline int PixelAt(const Bytes& topDown, std::int64_t w, std::int64_t x, std::int64_t y) {
    return topDown[static_cast<std::size_t>(y * w + x)];
}

// Bit `bit` of eight pixels from (x, y) as one byte, the first pixel in bit 7.
inline std::uint8_t BitOfEight(const Bytes& topDown, std::int64_t w, std::int64_t x, std::int64_t y, int bit) {
    int byte = 0;
    for (int k = 0; k < 8; ++k) {
        byte = byte * 2 + ((PixelAt(topDown, w, x + k, y) >> bit) & 1);
    }
    return static_cast<std::uint8_t>(byte);
}

// Byte n of the mask: row n / (rowBytes x repeats), group n mod rowBytes.
inline Bytes Mask(const Bytes& topDown, std::int64_t w, std::int64_t h, bool inverted, int repeats) {
    // The width should be a multiple of 8, as leftover pixels are ignored. With w = 16 and 3
    // repeats, bytes 0 to 5 all come from row 0, as groups 0, 1, 0, 1, 0, 1.
    const std::int64_t rowBytes = w / 8;
    Bytes out(static_cast<std::size_t>(rowBytes * h * repeats));
    for (std::int64_t n = 0; n < static_cast<std::int64_t>(out.size()); ++n) {
        const std::int64_t y = n / (rowBytes * repeats), group = n % rowBytes;
        int byte = 0;
        for (int k = 0; k < 8; ++k) {
            const bool set = PixelAt(topDown, w, group * 8 + k, y) != 0;
            // The comparison acts as an exclusive or: a non-zero pixel gives 1, or 0 when
            // inverted.
            byte = byte * 2 + (set != inverted ? 1 : 0);
        }
        out[static_cast<std::size_t>(n)] = static_cast<std::uint8_t>(byte);
    }
    return out;
}

// Pixel i's low `depth` bits at bit offset i x depth, counted from the top
// bit of the first byte.
inline Bytes Chunky(const Bytes& topDown, int depth) {
    // Rounded up to whole bytes, with the spare low bits left 0: three pixels of 5 bits take 15
    // bits, so 2 bytes.
    const std::size_t bitsTotal = topDown.size() * static_cast<std::size_t>(depth);
    Bytes out((bitsTotal + 7) / 8);
    for (std::size_t i = 0; i < topDown.size(); ++i) {
        for (int b = 0; b < depth; ++b) {
            const std::size_t at = i * static_cast<std::size_t>(depth) + static_cast<std::size_t>(b);
            const int value = (topDown[i] >> (depth - 1 - b)) & 1;
            // Going bit by bit lets a pixel straddle bytes: at depth 5, pixel 1 covers bits 5 to
            // 9, the last three of byte 0 and the first two of byte 1.
            out[at / 8] = static_cast<std::uint8_t>(out[at / 8] | value << (7 - at % 8));
        }
    }
    return out;
}

// Setting placed brings control words by itself and is what makes x and y count; controlWords
// alone writes them as zeros.
struct SpriteSpec {
    int width = 16;
    bool attached = false;
    bool controlWords = false;
    bool placed = false;
    int x = 0, y = 0;
};

// Strip after strip, each one sprite (or two attached): its words, its
// rows of two planes, its end words.
inline Bytes Sprites(const Bytes& topDown, std::int64_t w, std::int64_t h, const SpriteSpec& spec) {
    Bytes out;
    // Width 16 gives 2 words, 32 gives 4 and 64 gives 8. The two that carry a position are the
    // first and the one at the halfway mark.
    const int words = spec.width / 16 * 2;  // control words a sprite, as many end words
    for (std::int64_t strip = 0; strip < w / spec.width; ++strip) {
        // Of an attached pair, the first sprite carries planes 0 and 1, the second planes 2 and 3.
        for (int second = 0; second < (spec.attached ? 2 : 1); ++second) {
            if (spec.controlWords || spec.placed) {
                std::vector<int> control(static_cast<std::size_t>(words), 0);
                if (spec.placed) {
                    const int x = spec.x + static_cast<int>(strip) * spec.width;
                    const int vstop = spec.y + static_cast<int>(h);
                    // Ninth bits and the lowest bit of x go into the second word. For x = 129, y =
                    // 250, h = 16 the stop row is 266, giving 0xFA40 and 0x0A03, or 0x0A83 for the
                    // second of an attached pair.
                    control[0] = (spec.y % 256) * 256 + (x / 2) % 256;
                    control[static_cast<std::size_t>(words / 2)] =
                        (vstop % 256) * 256 + second * 128 + (spec.y / 256 % 2) * 4 + (vstop / 256 % 2) * 2 + x % 2;
                }
                for (const int word : control) Word(out, word);
            }
            for (std::int64_t y = 0; y < h; ++y) {
                for (int plane = 2 * second; plane < 2 * second + 2; ++plane) {
                    for (int g = 0; g < spec.width / 8; ++g) {
                        out.push_back(BitOfEight(topDown, w, strip * spec.width + g * 8, y, plane));
                    }
                }
            }
            if (spec.controlWords || spec.placed) {
                for (int i = 0; i < words; ++i) Word(out, 0);
            }
        }
    }
    return out;
}

struct TileMapFiles {
    Bytes tiles;
    Bytes map;
};

// The tile at (tx, ty) mirrored: across (left to right) and/or down.
inline Bytes TileAt(const Bytes& topDown, std::int64_t w, std::int64_t side, std::int64_t tx, std::int64_t ty,
                    bool across, bool down) {
    Bytes tile;
    for (std::int64_t r = 0; r < side; ++r) {
        for (std::int64_t c = 0; c < side; ++c) {
            // Mirroring reads from the far edge: with side 8 and across set, c = 0 takes column 7.
            const std::int64_t row = down ? side - 1 - r : r, column = across ? side - 1 - c : c;
            tile.push_back(static_cast<std::uint8_t>(PixelAt(topDown, w, tx * side + column, ty * side + row)));
        }
    }
    return tile;
}

// Every stored tile searched in the four forms' order; nothing past 16384.
inline std::optional<TileMapFiles> TileMap(const Bytes& topDown, std::int64_t w, std::int64_t h, std::int64_t side,
                                           bool flips) {
    std::vector<Bytes> stored;
    TileMapFiles files;
    // The plain form comes first, so a match without flips wins over a mirrored one and
    // symmetrical tiles get no flip bits.
    const std::array<std::array<bool, 2>, 4> forms{{{false, false}, {true, false}, {false, true}, {true, true}}};
    for (std::int64_t ty = 0; ty < h / side; ++ty) {
        for (std::int64_t tx = 0; tx < w / side; ++tx) {
            int entry = -1;
            for (int f = 0; f < (flips ? 4 : 1) && entry < 0; ++f) {
                // Mirroring twice restores a tile, so if the mirrored picture tile equals stored
                // tile j, drawing j with the same flips gives the picture back. Tile 5 flipped
                // both ways becomes 0xC005.
                const Bytes form = TileAt(topDown, w, side, tx, ty, forms[f][0], forms[f][1]);
                for (std::size_t j = 0; j < stored.size() && entry < 0; ++j) {
                    if (stored[j] == form)
                        entry = static_cast<int>(j) + (forms[f][0] ? 0x4000 : 0) + (forms[f][1] ? 0x8000 : 0);
                }
            }
            if (entry < 0) {
                // Tile numbers have the 14 bits below the flip bits. Exactly 16384 tiles fit; the
                // next new one is refused, with or without flips.
                if (stored.size() == 16384) return std::nullopt;
                entry = static_cast<int>(stored.size());
                stored.push_back(TileAt(topDown, w, side, tx, ty, false, false));
                files.tiles.insert(files.tiles.end(), stored.back().begin(), stored.back().end());
            }
            Word(files.map, entry);
        }
    }
    return files;
}

// The 12-bit forms' nibble of a component: its top four bits, or rounded.
inline int Nibble(int v, bool round) { return round ? (v * 15 + 127) / 255 : v / 16; }

enum class Form { Bits12, Bits24, Bits32, LoadRgb32, Copper, CopperAga };

inline Bytes PaletteForm(const std::vector<Colour>& palette, Form form, int count, bool round) {
    // A count beyond the palette's end is padded with black.
    const auto at = [&](int i) {
        return i < static_cast<int>(palette.size()) ? palette[static_cast<std::size_t>(i)] : Colour{};
    };
    const auto twelve = [&](Colour c) {
        // For (255, 128, 15) this gives 0xF80 when cut and 0xF81 when rounded.
        return Nibble(c.r, round) * 256 + Nibble(c.g, round) * 16 + Nibble(c.b, round);
    };
    Bytes out;
    if (form == Form::LoadRgb32) {
        Word(out, count);
        Word(out, 0);
    }
    if (form == Form::CopperAga) {
        // Colours go in banks of 32, the last perhaps shorter: a count of 40 gives 32 and then 8.
        for (int bank = 0; bank * 32 < count; ++bank) {
            const int last = std::min(count, bank * 32 + 32);
            // High nibbles must come first, because on AGA a high-nibble write also sets the low
            // nibbles; the second pass then supplies the true ones.
            for (int half = 0; half < 2; ++half) {
                Word(out, 0x106);
                // The bank number starts at bit 13 and bit 9 selects low nibbles, so bank 1's
                // second pass writes 0x2200.
                Word(out, bank * 8192 + half * 512);
                for (int i = bank * 32; i < last; ++i) {
                    const Colour c = at(i);
                    // Register numbers restart in each bank: colour 33 goes to 0x182.
                    Word(out, 0x180 + 2 * (i - bank * 32));
                    Word(out, half == 0 ? (c.r / 16) * 256 + (c.g / 16) * 16 + c.b / 16
                                        : (c.r % 16) * 256 + (c.g % 16) * 16 + c.b % 16);
                }
            }
        }
        return out;
    }
    for (int i = 0; i < count; ++i) {
        const Colour c = at(i);
        switch (form) {
            case Form::Bits12:
                Word(out, twelve(c));
                break;
            case Form::Bits32:
                // A zero byte leads, then the shared case adds red, green and blue.
                out.push_back(0);
                [[fallthrough]];
            case Form::Bits24:
                out.insert(out.end(), {static_cast<std::uint8_t>(c.r), static_cast<std::uint8_t>(c.g),
                                       static_cast<std::uint8_t>(c.b)});
                break;
            case Form::LoadRgb32:
                // Repeating the byte stretches a component to 32 bits: 0xAB becomes 0xABABABAB.
                for (const int v : {c.r, c.g, c.b}) out.insert(out.end(), 4, static_cast<std::uint8_t>(v));
                break;
            case Form::Copper:
                Word(out, 0x180 + 2 * i);
                Word(out, twelve(c));
                break;
            case Form::CopperAga:
                break;
        }
    }
    if (form == Form::LoadRgb32) {
        // The zero long word ends the list, where a reader would look for another count.
        out.insert(out.end(), 4, 0);
    }
    return out;
}

}  // namespace bmpconv::reference
