// The table of output kinds: everything bmpconv knows about each kind of
// output is its row here. The pipeline and the preview read the rows and
// ask nothing else about a kind; a new kind is a new row.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "bmpconv/output_choice.h"
#include "bmpconv/picture.h"
#include "core/converter.h"

namespace bmpconv::cli {

// The files a kind makes, in the order of its name endings.
using EncodedFiles = std::vector<ConvertedData>;
// The files, or the fault's text.
using EncodeOutcome = std::variant<EncodedFiles, std::string>;

// The picture's size against the kind's rule, on the sizes as the file
// gives them; the fault's text when it fails.
using KindSizeRule = std::optional<std::string> (*)(std::int32_t width, std::int32_t height,
                                                    const OutputChoice& choice);
// The kind's files from an indexed picture with pixels; `depth` is the
// settled depth (bits a pixel) of the conversion.
using KindEncoder = EncodeOutcome (*)(const Picture& picture, const OutputChoice& choice, int depth);
// The indexes, top row first, that the kind's files show.
using KindPreviewDecoder = std::optional<ByteBuffer> (*)(std::span<const ConvertedData> files, std::uint32_t width,
                                                         std::uint32_t height, const OutputChoice& choice, int depth);

// The colours a kind's preview shows its indexes in.
enum class PreviewColours { PaletteFile, BlackAndWhite };

// The depths (bits a pixel) a kind holds, as a set: bit d for depth d.
// A kind with no set holds whole 8-bit indexes and has no depth rule.
struct DepthRange {
    unsigned allowed = 0;
    int defaultDepth = 0;  // 0: the fewest planes that hold the highest index

    [[nodiscard]] bool Allows(int depth) const { return depth >= 1 && depth <= 8 && (allowed >> depth & 1U) != 0; }
    [[nodiscard]] bool Applies() const { return allowed != 0; }
};

struct OutputKind {
    OutputKindId id;
    std::string_view name;                      // in its preview's name when it is not the first kind
    std::span<const std::string_view> endings;  // its files: BaseName_ENDING.bin
    KindSizeRule sizeRule;
    DepthRange depths;
    KindEncoder encode;
    KindPreviewDecoder decodePreview;
    PreviewColours previewColours;
};

[[nodiscard]] const OutputKind& KindOf(OutputKindId id);

}  // namespace bmpconv::cli
