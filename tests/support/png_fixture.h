// PNG files for tests, made and read with the PNG library itself (not with
// the product's codec).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/converter.h"

namespace bmpconv::testing {

struct PngSpec {
    std::uint32_t width = 16;
    std::uint32_t height = 16;
    int bitDepth = 8;
    int colourType = 3;  // 3 indexed, 2 RGB, 0 grey, 4 grey and alpha, 6 RGBA
    bool interlaced = false;
    std::vector<std::array<std::uint8_t, 3>> palette = {};  // PLTE, for indexed
    std::vector<std::uint8_t> transparency = {};            // tRNS, for indexed
    // One sample a byte (RGB: three, RGBA: four) a pixel, top row first; at
    // bit depth 16 each sample is two bytes, high byte first.
    std::vector<std::uint8_t> topDownIndexes = {};
    // tRNS for grey (the first value) and RGB: the key at the file's depth.
    std::optional<std::array<std::uint16_t, 3>> colourKey = {};
};

// The PNG file; nothing when the library refuses the settings.
[[nodiscard]] std::optional<Bytes> MakePng(const PngSpec& spec);

struct DecodedRgb {
    std::uint32_t width = 0, height = 0;
    Bytes rgb;  // 3 bytes a pixel, top row first
};

[[nodiscard]] std::optional<DecodedRgb> DecodePngToRgb(const Bytes& png);

}  // namespace bmpconv::testing
