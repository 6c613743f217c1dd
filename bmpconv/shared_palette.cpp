/*
 * Rewrites a picture's pixels as indexes into a palette shared by several pictures. MapOntoPalette
 * builds one SharedIndexes lookup, then sends a colour picture through MapColours, pixel by pixel,
 * and an indexed one through MapIndexes, by way of its old palette. Either stops at the first
 * pixel whose colour has no match and returns the fault's text. MapOntoPalette owns its picture by
 * value, so one left half mapped by a fault is simply dropped.
 */
#include "bmpconv/shared_palette.h"

#include <array>
#include <cstring>
#include <utility>

#include "core/messages.h"

namespace bmpconv::cli {

namespace {

// `at` counts pixels row by row: 977 at width 320 is (17, 3).
std::string NotInPalette(Rgb colour, std::uint64_t at, std::uint32_t width, const SharedPalette& shared) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text = "colour #";
    for (const std::uint8_t component : {colour.red, colour.green, colour.blue}) {
        text += kHex[component >> 4];
        text += kHex[component & 15];
    }
    return text + " at (" + std::to_string(at % width) + ", " + std::to_string(at / width) +
           ") is not in the palette of " + shared.name;
}

// Where each colour goes in the shared palette: index 0 for the key
// colour, else the first equal entry.
class SharedIndexes {
public:
    SharedIndexes(const SharedPalette& shared, const ComponentForm& form, std::optional<Rgb> key)
        : form_(form), key_(key), keyStored_(key ? StoredColour(form, *key) : 0) {
        // Stops at 256 entries, as an index must fit one byte.
        for (std::size_t entry = 0; entry < shared.colours.size() && entry < 256; ++entry) {
            entries_.Add(StoredColour(form, shared.colours[entry]), static_cast<std::uint8_t>(entry));
        }
    }
    [[nodiscard]] std::optional<std::uint8_t> IndexOf(Rgb colour) const {
        const std::uint32_t stored = StoredColour(form_, colour);
        // The key goes before the table, so its colour gives 0 even when the palette lacks it or
        // holds it at another entry. `key_` is tested too because `keyStored_` is 0 without a key,
        // which a real colour may also store as.
        if (key_ && stored == keyStored_) {
            return 0;
        }
        return entries_.Find(stored);
    }

private:
    // Held by reference, so the form must outlive this object.
    const ComponentForm& form_;
    std::optional<Rgb> key_;
    std::uint32_t keyStored_;
    StoredColourIndexes entries_;
};

// An indexed picture: each of its palette's entries is mapped once, and
// the pixels take the mapped indexes.
std::optional<std::string> MapIndexes(Picture& picture, const SharedPalette& shared, const SharedIndexes& to) {
    std::array<std::optional<std::uint8_t>, 256> mapped;
    for (std::size_t index = 0; index < mapped.size(); ++index) {
        // A failed match is only noted here; it becomes a fault when a pixel uses the entry.
        // Indexes past the end of the palette count as a default Rgb.
        mapped[index] = to.IndexOf(index < picture.palette.size() ? picture.palette[index] : Rgb{});
    }
    for (std::size_t at = 0; at < picture.indexes.size(); ++at) {
        const std::uint8_t index = picture.indexes[at];
        if (!mapped[index]) {
            const Rgb colour = index < picture.palette.size() ? picture.palette[index] : Rgb{};
            return NotInPalette(colour, at, picture.width, shared);
        }
        picture.indexes[at] = *mapped[index];
    }
    return std::nullopt;
}

// A colour picture: each pixel by its colour.
std::optional<std::string> MapColours(ByteView rgba, std::span<std::uint8_t> indexes, std::uint32_t width,
                                      const SharedPalette& shared, const SharedIndexes& to) {
    // Trimmed to the shorter of the two buffers, at four bytes a pixel, so the loop stays inside
    // both.
    indexes = indexes.first(std::min(indexes.size(), rgba.size() / 4));
    const std::uint8_t* pixel = rgba.data();
    RecentColours recent;
    for (std::size_t at = 0; at < indexes.size(); ++at, pixel += 4) {
        // Tested before any lookup, so the colour hidden under a transparent pixel can never be a
        // fault.
        if (pixel[3] < kOpaqueAlpha) {
            indexes[at] = 0;
            continue;
        }
        std::uint32_t bytes;
        // All four bytes form the cache key, alpha included: one colour at two opaque alphas is
        // merely looked up twice. Their order in the integer does not matter, as it is only a key
        // for this run.
        std::memcpy(&bytes, pixel, sizeof bytes);
        const std::size_t slot = RecentColours::SlotOf(bytes);
        if (recent.Holds(slot, bytes)) {
            indexes[at] = recent.IndexAt(slot);
            continue;
        }
        const Rgb colour{pixel[0], pixel[1], pixel[2]};
        const std::optional<std::uint8_t> index = to.IndexOf(colour);
        if (!index) {
            return NotInPalette(colour, at, width, shared);
        }
        // Only colours that were found are kept, so a cache hit always has a valid index.
        recent.Keep(slot, bytes, *index);
        indexes[at] = *index;
    }
    return std::nullopt;
}

}  // namespace

PictureOutcome MapOntoPalette(Picture picture, const SharedPalette& shared, const ComponentForm& form,
                              std::optional<Rgb> key) {
    const SharedIndexes to(shared, form, key);
    if (picture.IsColour()) {
        std::optional<ByteBuffer> indexes =
            MakeZeroedBuffer(static_cast<std::int64_t>(std::uint64_t{picture.width} * picture.height));
        if (!indexes) {
            std::string text(messages::kNoWorkBuffer);
            text.pop_back();  // the "\r"
            return text;
        }
        if (std::optional<std::string> fault = MapColours(picture.rgba, indexes->Writable(), picture.width, shared, to)) {
            return std::move(*fault);
        }
        picture.indexes = std::move(*indexes);
        picture.rgba = ByteBuffer();
    } else if (std::optional<std::string> fault = MapIndexes(picture, shared, to)) {
        return std::move(*fault);
    }
    // Replaced last, because MapIndexes still reads the picture's old palette, for the mapping and
    // for the fault's colour.
    picture.palette = shared.colours;
    return picture;
}

}  // namespace bmpconv::cli
