// The palette rules for a colour picture: which index each pixel takes,
// what the palette holds, and when there are too many colours.
//
// - Transparent pixels (alpha below 128) and opaque pixels of the key
//   colour take index 0. Index 0 is theirs when the picture has any of
//   them, and always when there is a key colour, used or not; entry 0 is
//   then the key colour, or black without one.
// - Every other colour takes the next index in order of first appearance,
//   rows top to bottom and pixels left to right: without transparent
//   pixels and a key, the first colour is index 0.
// - Colours are compared as the palette form stores them, the key colour
//   too. Of colours that compare equal, the entry keeps the first seen.
// - More colours than the output holds is a fault that gives the whole
//   count, entry 0 included.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "bmpconv/colour_form.h"
#include "bmpconv/picture.h"

namespace bmpconv::cli {

// How many palette entries an output can address, and what it is called
// in the fault ("5 bitplanes hold", "tiles hold").
struct ColourLimit {
    std::uint32_t most = 256;  // 1 to 256
    std::string holder = "tiles hold";
};

[[nodiscard]] ColourLimit PlanesLimit(int planes);  // 2^planes entries, planes 1 to 8
[[nodiscard]] ColourLimit TilesLimit();             // 256 entries

// "33 colours, but 5 bitplanes hold at most 32".
[[nodiscard]] std::string TooManyColours(std::uint64_t count, const ColourLimit& limit);

struct ColourRules {
    ComponentForm form = TopFourBits();
    std::optional<Rgb> key;  // --transparent
    ColourLimit limit;
};

// A picture, or the text of the fault that stopped it (without "\r").
using PictureOutcome = std::variant<Picture, std::string>;

// The indexed form of a colour picture, its palette as long as its colours;
// the colour form is released. An indexed picture comes back as it was.
[[nodiscard]] PictureOutcome IndexColours(Picture picture, const ColourRules& rules);

// How many palette entries the rules give a colour picture, with no limit:
// its colours as `form` stores them, and entry 0 when it has transparent
// pixels or there is a key. Nothing when the 2 MiB it counts in cannot be
// had.
[[nodiscard]] std::optional<std::uint64_t> CountColours(ByteView rgba, const ComponentForm& form,
                                                        std::optional<Rgb> key);

}  // namespace bmpconv::cli
