#include "bmpconv/pipeline.h"

#include <utility>
#include <variant>

#include "bmpconv/fault_text.h"
#include "bmpconv/png_bitmap.h"
#include "bmpconv/preview.h"
#include "core/messages.h"
#include "core/source_bitmap.h"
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
    SourceImage image;
    if (LooksLikePng(source)) {
        PngAsBitmap bitmap = ConvertPngToBitmap(source);
        source = ByteBuffer();  // the PNG's bytes are not needed again
        if (auto* fault = std::get_if<std::string>(&bitmap)) {
            return Failed(*fault);
        }
        image.fileBytes = std::move(std::get<ByteBuffer>(bitmap));
    } else {
        image.fileBytes = std::move(source);
    }

    if (const Fault fault = CheckSourceImage(image)) {
        return Failed(WithFound(*fault, HeaderFound(*fault, image)));
    }
    if (const Fault fault = ApplySizeRule(choice, image.width, image.height)) {
        return Failed(WithFound(*fault, SizeRuleFound(choice, image.width, image.height)));
    }
    std::optional<WorkBuffer> work = MakeWorkBuffer(image);
    if (!work) {
        return Failed(messages::kNoWorkBuffer);
    }
    // The palette needs only the colour table, so the source can go before
    // the destination buffer is made: at most two picture-sized buffers are
    // held at any time.
    const PaletteBytes palette = EncodePalette(image.fileBytes, choice.palette);
    image.fileBytes = ByteBuffer();
    std::optional<ConvertedData> data = Convert(choice, *work, image.width, image.height);
    if (!data) {
        return Failed(messages::kNoDestinationBuffer);
    }
    *work = ByteBuffer();

    FileOutcome outcome;
    // A picture without pixels (both sizes negative) has no preview.
    const bool hasPixels = image.width > 0 && image.height > 0;
    OutputChoice written = choice;
    written.preview = choice.preview && hasPixels;
    outcome.names = OutputNames(baseName, written);
    outcome.palette = Bytes(palette.View().begin(), palette.View().end());
    if (written.preview) {
        outcome.preview = MakePreviewPng(choice, image.width, image.height, data->Produced(), *outcome.palette);
        if (!outcome.preview) {
            return Failed(messages::kNoDestinationBuffer);
        }
    }
    outcome.data = std::move(*data);
    return outcome;
}

}  // namespace bmpconv::cli
