// Hand-made picture files for the decoders' tests and fuzz seeds: BMP and
// IFF written field by field from what the test says, with no code of the
// product's decoders. PNG files come from png_fixture.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/converter.h"

namespace bmpconv::testing {

// A BMP of any header and any pixel data. The pixel-data offset points
// right after the colour table (or `gap` bytes later).
struct BmpFile {
    std::uint32_t headerSize = 40;  // 12 (OS/2 1.x), 16 to 64, 40, 108, 124
    std::int32_t width = 4;
    std::int32_t height = 2;  // negative: top-down
    std::uint16_t bits = 8;
    std::uint32_t compression = 0;
    std::uint32_t coloursUsed = 0;
    // Colour masks: inside a header of 52 bytes or more, else right after it.
    std::vector<std::uint32_t> masks = {};
    Bytes table = {};   // the colour table as stored
    Bytes pixels = {};  // the pixel data as stored
};

[[nodiscard]] Bytes BuildBmp(const BmpFile& file);

// An IFF picture: FORM ILBM (planes from the indexes) or FORM PBM.
struct IffFile {
    bool chunky = false;  // PBM
    std::uint16_t width = 16;
    std::uint16_t height = 2;
    std::uint8_t planes = 4;
    std::uint8_t masking = 0;      // 1: a mask plane (all set) after each row's planes
    std::uint8_t compression = 0;  // 1: ByteRun1, each plane row on its own
    std::optional<Bytes> colourMap = {};     // CMAP's bytes
    std::optional<std::uint32_t> viewModes = {};  // CAMG
    // Chunks between CMAP and BODY: four-letter id and content.
    std::vector<std::pair<std::string, Bytes>> otherChunks = {};
    std::vector<std::uint8_t> topDownIndexes = {};  // width x height
};

[[nodiscard]] Bytes BuildIff(const IffFile& file);

// ByteRun1 codes for `bytes`: repeats for runs of three or more, literals
// otherwise, and one no-op code (-128) first.
[[nodiscard]] Bytes PackByteRun1(const Bytes& bytes);

// An IFF chunk: id, big-endian length, content and a pad byte when odd.
[[nodiscard]] Bytes IffChunk(const std::string& id, const Bytes& content);

// A model picture of tests/data/decoders: PAM, four 8-bit samples a pixel.
struct ModelPicture {
    std::uint32_t width = 0, height = 0;
    Bytes rgba;
};
[[nodiscard]] ModelPicture ReadModelPicture(const std::string& path);

// RLE8 or RLE4 codes of width x height indexes (top row first): each row,
// bottom row first, as absolute runs and an end of row; then the end.
[[nodiscard]] Bytes EncodeRle(const std::vector<std::uint8_t>& topDown, std::size_t width, std::size_t height,
                              int bits);

// A PNG chunk with its CRC.
[[nodiscard]] Bytes PngChunk(const std::string& type, const Bytes& data);

// A PNG of under a kilobyte declaring a side x side indexed picture, its
// IDAT the deflated first 775,500 bytes of the rows: a decompression bomb
// (849 bytes for a side of 46336).
[[nodiscard]] Bytes MakePngBomb(std::uint32_t side);

}  // namespace bmpconv::testing
