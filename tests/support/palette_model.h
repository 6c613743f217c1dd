// The palette rules for colour pictures and the mapping onto a shared
// palette, worked out the plain way: lists searched from the front, two
// passes where the rules read in two parts, and its own fault texts. It
// calls no product function.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bmpconv::model {

using Colour = std::array<std::uint8_t, 3>;

struct Rgba {
    std::uint8_t red, green, blue, alpha;
};

// How two colours compare: as 24-bit palettes store them, or as 12-bit
// ones (the top four bits of each component).
enum class Comparison { Exact, TopFourBits };

inline bool Same(Comparison comparison, const Colour& a, const Colour& b) {
    for (std::size_t c = 0; c < 3; ++c) {
        const bool equal = comparison == Comparison::Exact ? a[c] == b[c] : (a[c] >> 4) == (b[c] >> 4);
        if (!equal) return false;
    }
    return true;
}

inline Colour ColourOf(const Rgba& pixel) { return {pixel.red, pixel.green, pixel.blue}; }

struct Indexed {
    std::string fault;  // empty when the picture fits
    std::vector<Colour> palette;
    std::vector<std::uint8_t> indexes;
};

// The picture's palette and indexes by the rules; `holder` is what the
// fault says holds `most` entries ("5 bitplanes hold").
inline Indexed IndexPicture(const std::vector<Rgba>& pixels, Comparison comparison, std::optional<Colour> key,
                            std::uint32_t most, const std::string& holder) {
    const auto isZero = [&](const Rgba& p) {
        return p.alpha < 128 || (key && Same(comparison, ColourOf(p), *key));
    };
    // First pass: is index 0 taken, and which colours come in which order.
    bool zeroTaken = key.has_value();
    std::vector<Colour> colours;
    for (const Rgba& p : pixels) {
        if (isZero(p)) {
            zeroTaken = true;
            continue;
        }
        bool known = false;
        for (const Colour& c : colours) known = known || Same(comparison, c, ColourOf(p));
        if (!known) colours.push_back(ColourOf(p));
    }
    Indexed result;
    const std::size_t count = colours.size() + (zeroTaken ? 1 : 0);
    if (count > most) {
        result.fault = std::to_string(count) + " colours, but " + holder + " at most " + std::to_string(most);
        return result;
    }
    if (zeroTaken) result.palette.push_back(key.value_or(Colour{0, 0, 0}));
    result.palette.insert(result.palette.end(), colours.begin(), colours.end());
    // Second pass: each pixel's index.
    for (const Rgba& p : pixels) {
        std::uint8_t index = 0;
        if (!isZero(p)) {
            std::size_t n = 0;
            while (!Same(comparison, colours[n], ColourOf(p))) ++n;
            index = static_cast<std::uint8_t>(n + (zeroTaken ? 1 : 0));
        }
        result.indexes.push_back(index);
    }
    return result;
}

// The picture mapped onto `shared`: each colour takes the first entry that
// compares equal to it; transparent and key pixels take 0.
inline Indexed MapOntoPalette(const std::vector<Rgba>& pixels, std::size_t width, Comparison comparison,
                              std::optional<Colour> key, const std::vector<Colour>& shared,
                              const std::string& sharedName) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    Indexed result;
    result.palette = shared;
    for (std::size_t at = 0; at < pixels.size(); ++at) {
        const Rgba& p = pixels[at];
        if (p.alpha < 128 || (key && Same(comparison, ColourOf(p), *key))) {
            result.indexes.push_back(0);
            continue;
        }
        std::size_t n = 0;
        while (n < shared.size() && !Same(comparison, shared[n], ColourOf(p))) ++n;
        if (n == shared.size()) {
            std::string hex = "#";
            for (const std::uint8_t c : ColourOf(p)) {
                hex += kHex[c >> 4];
                hex += kHex[c & 15];
            }
            result.fault = "colour " + hex + " at (" + std::to_string(at % width) + ", " +
                           std::to_string(at / width) + ") is not in the palette of " + sharedName;
            result.indexes.clear();
            return result;
        }
        result.indexes.push_back(static_cast<std::uint8_t>(n));
    }
    return result;
}

}  // namespace bmpconv::model
