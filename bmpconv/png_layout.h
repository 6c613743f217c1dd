// What bmpconv reads of a PNG file itself, before and beside the system's
// decoder: the signature, the header, and the bound on the picture that the
// file's compressed data can hold.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "bmpconv/picture.h"

namespace bmpconv::cli {

inline constexpr std::string_view kDamagedPngPrefix = "damaged PNG: ";
inline constexpr std::string_view kNoPngHeader = "damaged PNG: no image header (IHDR) after the signature";

// PNG colour types.
enum class PngColour : std::uint8_t { Grey = 0, Rgb = 2, Indexed = 3, GreyAlpha = 4, Rgba = 6 };

struct PngHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bitDepth = 0;
    PngColour colour = PngColour::Grey;
    bool interlaced = false;
};

// Deflate's largest expansion: a compressed byte gives at most this many.
inline constexpr std::uint64_t kDeflateMostExpansion = 1032;

// True when the bytes begin with the PNG signature.
[[nodiscard]] bool LooksLikePng(ByteView bytes);

// The IHDR chunk's fields, when the file begins with one of 13 bytes.
[[nodiscard]] std::optional<PngHeader> ReadPngHeader(ByteView png);

// Whether the picture is read as indexes: indexed colour, or grey of 1, 2
// or 4 bits (its grey level the index, the grey ramp the palette).
[[nodiscard]] bool IsIndexedPng(const PngHeader& header);

// The picture's fault before any memory is taken for it: larger than any
// picture may be, or more pixel data than deflate can expand the file's
// IDAT chunks to. Nothing when it may be decoded.
[[nodiscard]] std::optional<std::string> CheckPngSize(ByteView png, const PngHeader& header);

// The tRNS colour key of a grey or RGB picture, at the file's bit depth
// (grey: the first value only), when the file has one.
[[nodiscard]] std::optional<std::array<std::uint16_t, 3>> ReadPngColourKey(ByteView png, const PngHeader& header);

// "PNG indexed 4-bit", "PNG RGBA 16-bit", "PNG grey 8-bit interlaced", ...
[[nodiscard]] std::string PngFormatName(const PngHeader& header);

}  // namespace bmpconv::cli
