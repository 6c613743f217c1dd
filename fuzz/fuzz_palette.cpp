// bmpconv's palette code in-process, against the plain model: the palette
// rules for colour pictures, the mapping onto a shared palette, and the
// readers of text palettes.
//
// Input: byte 0 chooses the case. Low bit 0: a colour picture, bytes 1 to 3
// its width, its limit, its form and key; then a shared palette of 8
// colours (24 bytes); the rest its pixels, 4 bytes each. Low bit 1: the
// rest is a text palette.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <variant>

#include "bmpconv/colour_palette.h"
#include "bmpconv/palette_text.h"
#include "bmpconv/shared_palette.h"
#include "tests/support/palette_model.h"
#include "tests/support/picture_fixture.h"

namespace {

using namespace bmpconv;

// Aborts instead of returning an error, because libFuzzer records an input as failing only when
// the process dies.
void Require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "broken rule: %s\n", what);
        std::abort();
    }
}

// A model fault must come back as the same text, character for character; without one the outcome
// must hold a picture whose indexes and palette both match the model's.
template <typename Expected>
void RequireSame(const cli::PictureOutcome& outcome, const Expected& expected, const char* what) {
    if (!expected.fault.empty()) {
        Require(std::holds_alternative<std::string>(outcome) && std::get<std::string>(outcome) == expected.fault, what);
        return;
    }
    Require(std::holds_alternative<cli::Picture>(outcome), what);
    const cli::Picture& picture = std::get<cli::Picture>(outcome);
    Require(testing::BytesOf(picture.indexes) == expected.indexes, what);
    Require(testing::ColoursOf(picture.palette) == expected.palette, what);
}

// The second rule runs one way only: what reads as a palette must also be recognised as one, but
// recognised text may still be refused by the reader.
void CheckTextPalette(const std::uint8_t* data, std::size_t size) {
    const auto read = cli::ReadTextPalette(ByteView(data, size));
    if (const auto* palette = std::get_if<cli::Palette>(&read)) {
        Require(!palette->empty() && palette->size() <= 256, "a text palette holds 1 to 256 colours");
        Require(cli::IsTextPalette(ByteView(data, size)), "only a text palette reads as one");
    }
}

void CheckColourPicture(const std::uint8_t* data, std::size_t size) {
    // Four control bytes, eight shared colours of three bytes and at least one pixel; the fixed
    // offsets below rely on this check.
    if (size < 4 + 24 + 4) return;
    const std::uint32_t width = 1 + data[1] % 64;
    const int planes = data[2] % 9;  // 0: tiles
    const cli::ColourLimit limit = planes == 0 ? cli::TilesLimit() : cli::PlanesLimit(planes);
    const bool twelve = (data[3] & 1) != 0;
    // The model's comparison and the product's component form must come from the same bit, or the
    // two sides would merge colours by different rules.
    const model::Comparison comparison = twelve ? model::Comparison::TopFourBits : model::Comparison::Exact;
    const cli::ComponentForm form = twelve ? cli::TopFourBits() : cli::FullComponents();
    std::vector<model::Colour> shared;
    for (std::size_t at = 4; at < 28; at += 3) shared.push_back({data[at], data[at + 1], data[at + 2]});
    std::optional<model::Colour> key;
    std::optional<cli::Rgb> productKey;
    if ((data[3] & 2) != 0) {
        // The top three bits give 0 to 7, so the key is one of the eight shared colours: 0xE2 has
        // bit 1 set and picks shared[7].
        key = shared[data[3] >> 5];
        productKey = cli::Rgb{(*key)[0], (*key)[1], (*key)[2]};
    }
    std::vector<model::Rgba> pixels;
    // Keeps whole rows only: ten pixels at width 4 become 10 / 4 * 4 = 8, and less than one row
    // leaves nothing to check.
    const std::size_t pixelCount = (size - 28) / 4 / width * width;
    for (std::size_t i = 0; i < pixelCount; ++i) {
        const std::uint8_t* p = data + 28 + 4 * i;
        pixels.push_back({p[0], p[1], p[2], p[3]});
    }
    if (pixels.empty()) return;

    const model::Indexed expected = model::IndexPicture(pixels, comparison, key, limit.most, limit.holder);
    RequireSame(cli::IndexColours(testing::ColourPicture(width, pixels), cli::ColourRules{form, productKey, limit}),
                expected, "the palette rules agree with the model");

    // Both sides get the same palette name, since RequireSame compares fault texts exactly.
    cli::SharedPalette sharedPalette{{}, "shared.pal"};
    for (const model::Colour& c : shared) sharedPalette.colours.push_back({c[0], c[1], c[2]});
    const model::Indexed mapped = model::MapOntoPalette(pixels, width, comparison, key, shared, "shared.pal");
    RequireSame(cli::MapOntoPalette(testing::ColourPicture(width, pixels), sharedPalette, form, productKey), mapped,
                "the mapping onto a shared palette agrees with the model");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    if ((data[0] & 1) != 0) {
        // The text reader gets the input without the choosing byte, while the colour case takes it
        // whole because its offsets count from byte 0.
        CheckTextPalette(data + 1, size - 1);
    } else {
        CheckColourPicture(data, size);
    }
    return 0;
}
