#include "bmpconv/pipeline.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <variant>

#include "bmpconv/colour_palette.h"
#include "bmpconv/depth.h"
#include "bmpconv/output_kinds.h"
#include "bmpconv/palette_forms.h"
#include "bmpconv/decode_picture.h"
#include "bmpconv/preview.h"
#include "bmpconv/source_text.h"
#include "core/messages.h"

namespace bmpconv::cli {

namespace {

constexpr std::string_view kPreviewEnding = "preview";
constexpr std::string_view kPaletteEnding = "palette";
constexpr std::string_view kPreviewExtension = ".png";

FileOutcome Failed(std::string_view text) {
    FileOutcome outcome;
    outcome.fault = WithoutReturn(text);
    return outcome;
}

// How the chosen palette form tells colours apart.
ComponentForm ComparisonOf(const PaletteChoice& palette) {
    if (!IsTwelveBitForm(palette.form)) {
        return FullComponents();
    }
    return palette.round ? RoundedFourBits() : TopFourBits();
}

// How many entries the chosen outputs address: 2^depth for the kinds of
// fewer than 8 bits a pixel (8 planes when the depth is to be the
// picture's, or only the low bits are kept), 256 for whole indexes.
ColourLimit ColourLimitOf(const OutputChoice& choice) {
    const bool ruled = std::any_of(choice.kinds.begin(), choice.kinds.end(),
                                   [](OutputKindId id) { return KindOf(id).depths.Applies(); });
    if (!ruled) {
        return TilesLimit();
    }
    return PlanesLimit(choice.depth == 0 || choice.lowBits ? 8 : choice.depth);
}

// The one place where a picture in colour form becomes an indexed one,
// before any output is made: by the palette rules, or, with a shared
// palette, in its colours, as an indexed picture is then too. The fault's
// text, or nothing.
std::optional<std::string> IndexColourPicture(Picture& picture, const OutputChoice& choice) {
    if (!picture.IsColour() && !choice.remap) {
        return std::nullopt;
    }
    const ComponentForm form = ComparisonOf(choice.palette);
    PictureOutcome indexed =
        choice.remap ? MapOntoPalette(std::move(picture), *choice.remap, form, choice.transparent)
                     : IndexColours(std::move(picture), ColourRules{form, choice.transparent, ColourLimitOf(choice)});
    if (std::string* fault = std::get_if<std::string>(&indexed)) {
        return std::move(*fault);
    }
    picture = std::move(std::get<Picture>(indexed));
    return std::nullopt;
}

// The depth the kinds' files are made at, or the depth fault. The pixels
// are read only when the depth is taken from them or can be too small.
std::variant<int, std::string> SettleDepth(const Picture& picture, const OutputChoice& choice) {
    // A picture without pixels (both header sizes negative) has no indexes
    // to read; its files are empty whatever the depth.
    const ByteView indexes = picture.HasPixels()
                                 ? ByteView(picture.indexes).first(std::size_t{picture.width} * picture.height)
                                 : ByteView();
    const bool ruled = std::any_of(choice.kinds.begin(), choice.kinds.end(),
                                   [](OutputKindId id) { return KindOf(id).depths.Applies(); });
    if (!ruled) {
        return 8;  // whole indexes
    }
    if (choice.depth == 0) {
        return PlanesNeeded(indexes);
    }
    if (!choice.lowBits && choice.depth < 8 && PlanesNeeded(indexes) > choice.depth) {
        return DepthFault(*HighestIndexBeyond(indexes, choice.depth), choice.depthLimit);
    }
    return choice.depth;
}

// Every chosen kind's size rule, in the kinds' order.
std::optional<std::string> CheckSizeRules(std::int32_t width, std::int32_t height, const OutputChoice& choice) {
    for (const OutputKindId id : choice.kinds) {
        if (std::optional<std::string> fault = KindOf(id).sizeRule(width, height, choice)) {
            return fault;
        }
    }
    return std::nullopt;
}

std::string FileName(std::string_view baseName, std::string_view ending, std::string_view extension) {
    std::string name(baseName);
    name += '_';
    name += ending;
    name += extension;
    return name;
}

std::optional<ConvertedData> DataOf(ByteView bytes) {
    if (bytes.empty()) {
        return ConvertedData{};
    }
    std::optional<ByteBuffer> buffer = MakeZeroedBuffer(static_cast<std::int64_t>(bytes.size()));
    if (!buffer) {
        return std::nullopt;
    }
    std::memcpy(buffer->data(), bytes.data(), bytes.size());
    return ConvertedData{std::move(*buffer), bytes.size()};
}

// Each kind's files, in the kinds' order; a picture without pixels gives
// empty files.
std::variant<std::vector<EncodedFiles>, std::string> EncodeKinds(const Picture& picture, const OutputChoice& choice,
                                                                 int depth, bool hasPixels) {
    std::vector<EncodedFiles> made;
    for (const OutputKindId id : choice.kinds) {
        const OutputKind& kind = KindOf(id);
        if (!hasPixels) {
            made.emplace_back(kind.endings.size());
            continue;
        }
        EncodeOutcome files = kind.encode(picture, choice, depth);
        if (auto* fault = std::get_if<std::string>(&files)) {
            return std::move(*fault);
        }
        made.push_back(std::move(std::get<EncodedFiles>(files)));
    }
    return made;
}

// Each kind's preview PNG, in the colours the palette file holds; nothing
// when one cannot be made.
std::optional<std::vector<ConvertedData>> MakePreviews(const std::vector<EncodedFiles>& kindFiles,
                                                       const Picture& picture, const OutputChoice& choice, int depth,
                                                       const Bytes& palette) {
    const ColourTable colours = ColoursOfPaletteForm(palette, choice.palette);
    std::vector<ConvertedData> previews;
    for (std::size_t k = 0; k < choice.kinds.size(); ++k) {
        const std::optional<Bytes> png = MakePreviewPng(KindOf(choice.kinds[k]), kindFiles[k], picture.width,
                                                        picture.height, choice, depth, colours);
        std::optional<ConvertedData> data = png ? DataOf(*png) : std::nullopt;
        if (!data) {
            return std::nullopt;
        }
        previews.push_back(std::move(*data));
    }
    return previews;
}

// A file as it is written: its bytes, or their source text under the
// symbol its name gives. Nothing when the text's buffer cannot be had.
std::optional<ConvertedData> InTextForm(ConvertedData file, const std::string& name, TextForm form) {
    if (form == TextForm::Binary) {
        return file;
    }
    const std::string text = SourceTextOf(file.Produced(), SymbolOf(name.substr(0, name.rfind('.'))), form);
    file = ConvertedData();
    return DataOf(ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace

std::string WithoutReturn(std::string_view text) {
    if (!text.empty() && text.back() == '\r') {
        text.remove_suffix(1);
    }
    return std::string(text);
}

std::vector<std::string> OutputNames(std::string_view baseName, const OutputChoice& choice, bool hasPixels) {
    const std::string_view extension = FileExtensionOf(choice.text);
    std::vector<std::string> names;
    for (const OutputKindId id : choice.kinds) {
        for (const std::string_view ending : KindOf(id).endings) {
            names.push_back(FileName(baseName, ending, extension));
        }
    }
    names.push_back(FileName(baseName, std::string(PaletteFormName(choice.palette.form)) + "_" +
                                           std::string(kPaletteEnding), extension));
    if (choice.preview && hasPixels) {
        for (std::size_t k = 0; k < choice.kinds.size(); ++k) {
            // The first kind's preview is BaseName_preview; the others' name their kind.
            const std::string ending = k == 0 ? std::string(kPreviewEnding)
                                              : std::string(KindOf(choice.kinds[k]).name) + "_" +
                                                    std::string(kPreviewEnding);
            names.push_back(FileName(baseName, ending, kPreviewExtension));
        }
    }
    return names;
}

FileOutcome ConvertSource(ByteBuffer source, std::string_view baseName, const OutputChoice& choice) {
    DecodeOutcome decode = DecodePicture(source);
    source = ByteBuffer();  // the file's bytes are not needed again
    if (const auto* fault = std::get_if<std::string>(&decode)) {
        return Failed(*fault);
    }
    return ConvertPicture(std::move(std::get<DecodedPicture>(decode).picture), baseName, choice);
}

FileOutcome ConvertPicture(Picture picture, std::string_view baseName, const OutputChoice& choice) {
    if (const std::optional<std::string> fault = CheckSizeRules(static_cast<std::int32_t>(picture.width),
                                                                static_cast<std::int32_t>(picture.height), choice)) {
        return Failed(*fault);
    }
    // After the size rules, which need no pass over the pixels.
    if (std::optional<std::string> fault = IndexColourPicture(picture, choice)) {
        return Failed(*fault);
    }
    const std::variant<int, std::string> settled = SettleDepth(picture, choice);
    if (const auto* fault = std::get_if<std::string>(&settled)) {
        return Failed(*fault);
    }
    const int depth = std::get<int>(settled);
    const bool hasPixels = picture.HasPixels();

    std::variant<std::vector<EncodedFiles>, std::string> made = EncodeKinds(picture, choice, depth, hasPixels);
    if (const auto* fault = std::get_if<std::string>(&made)) {
        return Failed(*fault);
    }
    std::vector<EncodedFiles>& kindFiles = std::get<std::vector<EncodedFiles>>(made);
    picture.indexes = ByteBuffer();

    const Bytes palette = EncodePaletteForm(picture.palette, choice.palette);
    std::optional<std::vector<ConvertedData>> previews;
    if (choice.preview && hasPixels) {
        previews = MakePreviews(kindFiles, picture, choice, depth, palette);
    } else {
        previews.emplace();
    }
    std::vector<ConvertedData> files;
    for (EncodedFiles& filesOfKind : kindFiles) {
        std::move(filesOfKind.begin(), filesOfKind.end(), std::back_inserter(files));
    }
    std::optional<ConvertedData> paletteData = DataOf(palette);
    if (!previews || !paletteData) {
        return Failed(messages::kNoDestinationBuffer);
    }
    files.push_back(std::move(*paletteData));

    const std::vector<std::string> names = OutputNames(baseName, choice, hasPixels);
    FileOutcome outcome;
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::optional<ConvertedData> written = InTextForm(std::move(files[i]), names[i], choice.text);
        if (!written) {
            return Failed(messages::kNoDestinationBuffer);
        }
        outcome.outputs.push_back({names[i], std::move(*written)});
    }
    for (std::size_t p = 0; p < previews->size(); ++p) {
        outcome.outputs.push_back({names[files.size() + p], std::move((*previews)[p])});
    }
    return outcome;
}

}  // namespace bmpconv::cli
