// One file's conversion without dialogs: the run's steps in the run's order
// (checks, the program's size rule, work buffer, conversion, palette), the
// answers that the dialogs would ask for given up front. It gives the
// output files' names and bytes, or the text of the first fault.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bmpconv/picture.h"
#include "bmpconv/shared_palette.h"
#include "core/converter.h"
#include "core/palette.h"

namespace bmpconv::cli {

enum class DataKind { Planes, Tiles };

// What the command line settles instead of the questions.
struct OutputChoice {
    DataKind kind = DataKind::Planes;
    int planeCount = 8;        // planes: 1 to 8
    bool interleaved = false;  // planes: row by row instead of plane by plane
    int tileSide = 16;         // tiles: 16 or 8
    PaletteFormat palette = PaletteFormat::Bits12;
    bool preview = false;
    std::optional<Rgb> transparent;      // --transparent: the key colour
    std::optional<SharedPalette> remap;  // --remap: every picture in its colours
};

struct OutputFileBytes {
    std::string name;
    Bytes bytes;
};

struct FileOutcome {
    std::string fault;  // the message text without its "\r"; empty when converted
    ConvertedData data;
    std::optional<Bytes> palette;
    std::optional<Bytes> preview;
    // The outputs' names, in the order data, palette, preview (none for a
    // picture without pixels).
    std::vector<std::string> names;

    [[nodiscard]] bool Converted() const { return fault.empty(); }
};

// The names of a file's outputs (data, palette and, with a preview, the
// preview), all beginning with BaseName.
[[nodiscard]] std::vector<std::string> OutputNames(std::string_view baseName, const OutputChoice& choice);

// Converts one loaded source: any picture that DecodePicture reads. The
// source bytes are released as soon as the picture is decoded.
[[nodiscard]] FileOutcome ConvertSource(ByteBuffer source, std::string_view baseName, const OutputChoice& choice);

// A message text as it goes to standard error: without the trailing "\r".
[[nodiscard]] std::string WithoutReturn(std::string_view text);

}  // namespace bmpconv::cli
