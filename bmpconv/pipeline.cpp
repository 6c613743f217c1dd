#include "bmpconv/pipeline.h"

#include <utility>
#include <variant>

#include "bmpconv/colour_palette.h"
#include "bmpconv/decode_picture.h"
#include "bmpconv/palette_file.h"
#include "bmpconv/preview.h"
#include "core/messages.h"
#include "planeconv/bitplanes.h"
#include "planeconv/profile.h"
#include "tileconv/profile.h"
#include "tileconv/tiles.h"

namespace bmpconv::cli {

namespace {

// The data file is named as the dialog program proposes it.
std::string_view DataNameEnding(DataKind kind) {
    return kind == DataKind::Planes ? planeconv::Profile().dataNameEnding : tileconv::Profile().dataNameEnding;
}

constexpr std::string_view kPreviewEnding = "_preview.png";

Fault ApplySizeRule(const OutputChoice& choice, std::int32_t width, std::int32_t height) {
    if (choice.kind == DataKind::Planes) {
        return planeconv::CheckWidthRule(width, height);
    }
    return tileconv::CheckTileGridOfSide(choice.tileSide, width, height);
}

std::optional<ConvertedData> Convert(const OutputChoice& choice, ByteView work, std::int32_t width,
                                     std::int32_t height) {
    if (choice.kind == DataKind::Tiles) {
        return tileconv::SequenceTilesOfSide(choice.tileSide, work, width, height);
    }
    return choice.interleaved ? planeconv::EncodeInterleavedBitplanes(work, width, height, choice.planeCount)
                              : planeconv::EncodeBitplanes(work, width, height, choice.planeCount);
}

FileOutcome Failed(std::string_view text) {
    FileOutcome outcome;
    outcome.fault = WithoutReturn(text);
    return outcome;
}

// The one place where a picture in colour form becomes an indexed one,
// before any output is made: by the palette rules, or, with a shared
// palette, in its colours, as is an indexed picture then. The fault's
// text, or nothing.
std::optional<std::string> IndexColourPicture(DecodedPicture& decoded, const OutputChoice& choice) {
    if (!decoded.picture.IsColour() && !choice.remap) {
        return std::nullopt;
    }
    const ComponentForm form = FormOf(choice.palette);
    const ColourLimit limit = choice.kind == DataKind::Planes ? PlanesLimit(choice.planeCount) : TilesLimit();
    PictureOutcome indexed =
        choice.remap ? MapOntoPalette(std::move(decoded.picture), *choice.remap, form, choice.transparent)
                     : IndexColours(std::move(decoded.picture), ColourRules{form, choice.transparent, limit});
    if (std::string* fault = std::get_if<std::string>(&indexed)) {
        return std::move(*fault);
    }
    decoded.picture = std::move(std::get<Picture>(indexed));
    return std::nullopt;
}

}  // namespace

std::string WithoutReturn(std::string_view text) {
    if (!text.empty() && text.back() == '\r') {
        text.remove_suffix(1);
    }
    return std::string(text);
}

std::vector<std::string> OutputNames(std::string_view baseName, const OutputChoice& choice) {
    std::vector<std::string> names{std::string(baseName) + std::string(DataNameEnding(choice.kind)),
                                   PaletteFileName(baseName, choice.palette)};
    if (choice.preview) {
        names.push_back(std::string(baseName) + std::string(kPreviewEnding));
    }
    return names;
}

FileOutcome ConvertSource(ByteBuffer source, std::string_view baseName, const OutputChoice& choice) {
    DecodeOutcome decode = DecodePicture(source);
    source = ByteBuffer();  // the file's bytes are not needed again
    if (const auto* fault = std::get_if<std::string>(&decode)) {
        return Failed(*fault);
    }
    DecodedPicture& decoded = std::get<DecodedPicture>(decode);
    Picture& picture = decoded.picture;
    // A picture has at most 2^31 - 1 pixels, so its sizes fit; one without
    // pixels has the magnitudes of its header's negative sizes, which come
    // back as those sizes (2^31 as -2^31) and meet the size rules as they do.
    const auto width = static_cast<std::int32_t>(picture.width);
    const auto height = static_cast<std::int32_t>(picture.height);
    if (const Fault fault = ApplySizeRule(choice, width, height)) {
        return Failed(*fault);
    }
    // The size rule comes first, as for any picture: it needs no pass over
    // the pixels.
    if (auto fault = IndexColourPicture(decoded, choice)) {
        return Failed(*fault);
    }
    const bool hasPixels = picture.HasPixels();
    std::optional<ConvertedData> data = ConvertedData{};
    if (hasPixels) {
        data = Convert(choice, picture.indexes, width, height);
        if (!data) {
            return Failed(messages::kNoDestinationBuffer);
        }
        picture.indexes = ByteBuffer();
    }

    FileOutcome outcome;
    OutputChoice written = choice;
    written.preview = choice.preview && hasPixels;
    outcome.names = OutputNames(baseName, written);
    outcome.palette = EncodePaletteFile(picture.palette, choice.palette);
    if (written.preview) {
        outcome.preview = MakePreviewPng(choice, width, height, data->Produced(), *outcome.palette);
        if (!outcome.preview) {
            return Failed(messages::kNoDestinationBuffer);
        }
    }
    outcome.data = std::move(*data);
    return outcome;
}

}  // namespace bmpconv::cli
