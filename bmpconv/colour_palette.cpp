/*
 * Turns the RGBA pixels of a colour picture into one index byte each and a palette. IndexColours
 * drives it: FillIndexes walks the pixels once, asks a small cache of recent pixels first, and
 * goes to PaletteBuilder when that misses. The first transparent pixel may claim index 0 late, and
 * the indexes already given must then move up together. When the limit is passed, CountColours
 * walks the pixels again to get the whole count for the fault.
 */
#include "bmpconv/colour_palette.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/buffer.h"
#include "core/messages.h"

namespace bmpconv::cli {

namespace {

std::string NoWorkBuffer() {
    std::string text(messages::kNoWorkBuffer);
    text.pop_back();  // the "\r"
    return text;
}

// The palette made so far, and each stored colour's index in it.
class PaletteBuilder {
public:
    // Keeps a reference to the rules, so they must outlive the builder. A key claims entry 0
    // before any pixel is read, so no index has to move later.
    explicit PaletteBuilder(const ColourRules& rules) : rules_(rules) {
        if (rules.key) {
            zeroIsTransparent_ = true;
            palette_.push_back(*rules.key);
            keyStored_ = StoredColour(rules.form, *rules.key);
        }
    }

    // Gives index 0 to the transparent pixels when the first of them comes:
    // the indexes given to the pixels before it move up by one. False when
    // that makes more entries than the limit.
    bool MakeRoomForTransparent(std::span<std::uint8_t> indexesSoFar) {
        // Tested before anything changes. With a limit of 4, three entries leave room for one more
        // and four do not.
        if (palette_.size() + 1 > rules_.limit.most) {
            return false;
        }
        zeroIsTransparent_ = true;
        // At most 255 entries exist here, so the highest index is 254 and no byte wraps. Written
        // pixels, known_ and the palette must all shift: a pixel at 2 becomes 3 just as its entry
        // does.
        for (std::uint8_t& index : indexesSoFar) {
            ++index;
        }
        known_.RaiseIndexes();
        palette_.insert(palette_.begin(), Rgb{});
        return true;
    }

    // The index of an opaque colour, a new one when it compares equal to
    // none before; nothing when a new one would pass the limit.
    std::optional<std::uint8_t> IndexOf(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
        const std::uint32_t stored = StoredColour(rules_.form, red, green, blue);
        // The key is not in known_, so it is compared first; otherwise its pixels would get a
        // second entry.
        if (rules_.key && stored == keyStored_) {
            return 0;
        }
        if (const std::optional<std::uint8_t> known = known_.Find(stored)) {
            return known;
        }
        if (palette_.size() >= rules_.limit.most) {
            return std::nullopt;
        }
        // The next index is the palette's present length, at most 255 under a limit of 256. The
        // entry keeps the full components, while known_ holds the stored form that later colours
        // are compared by.
        const auto index = static_cast<std::uint8_t>(palette_.size());
        palette_.push_back(Rgb{red, green, blue});
        known_.Add(stored, index);
        return index;
    }

    [[nodiscard]] bool ZeroIsTransparent() const { return zeroIsTransparent_; }
    [[nodiscard]] Palette TakePalette() { return std::move(palette_); }

private:
    const ColourRules& rules_;
    Palette palette_;
    StoredColourIndexes known_;
    std::uint32_t keyStored_ = 0;
    bool zeroIsTransparent_ = false;
};

// Fills `indexes` from the colour form; false when the colours pass the limit.
bool FillIndexes(ByteView rgba, std::span<std::uint8_t> indexes, PaletteBuilder& builder) {
    // Only whole pixels that both sides have are walked: 10 bytes of rgba make 2 pixels.
    indexes = indexes.first(std::min(indexes.size(), rgba.size() / 4));
    const std::uint8_t* pixel = rgba.data();
    RecentColours recent;
    for (std::size_t at = 0; at < indexes.size(); ++at, pixel += 4) {
        if (pixel[3] < kOpaqueAlpha) {
            if (!builder.ZeroIsTransparent()) {
                if (!builder.MakeRoomForTransparent(indexes.first(at))) {
                    return false;
                }
                recent.Forget();  // the indexes it holds have moved up
            }
            indexes[at] = 0;
            continue;
        }
        std::uint32_t bytes;
        // Alpha is part of this value, so one colour at alpha 200 and at 255 is cached apart, yet
        // IndexOf gives both the same index.
        std::memcpy(&bytes, pixel, sizeof bytes);
        const std::size_t slot = RecentColours::SlotOf(bytes);
        if (recent.Holds(slot, bytes)) {
            indexes[at] = recent.IndexAt(slot);
            continue;
        }
        const std::optional<std::uint8_t> index = builder.IndexOf(pixel[0], pixel[1], pixel[2]);
        if (!index) {
            return false;
        }
        recent.Keep(slot, bytes, *index);
        indexes[at] = *index;
    }
    return true;
}

}  // namespace

ColourLimit PlanesLimit(int planes) {
    // A depth outside the range is drawn into it: 0 gives 2 entries, 5 gives 32, 9 gives 256.
    const int clamped = std::clamp(planes, 1, 8);
    return ColourLimit{1U << clamped,
                       std::to_string(clamped) + (clamped == 1 ? " bitplane holds" : " bitplanes hold")};
}

ColourLimit TilesLimit() { return ColourLimit{256, "tiles hold"}; }

std::string TooManyColours(std::uint64_t count, const ColourLimit& limit) {
    return std::to_string(count) + " colours, but " + limit.holder + " at most " + std::to_string(limit.most);
}

std::optional<std::uint64_t> CountColours(ByteView rgba, const ComponentForm& form, std::optional<Rgb> key) {
    // One bit for each of the 2^24 stored colours there can be.
    std::optional<ByteBuffer> seen = MakeZeroedBuffer(std::int64_t{1} << 21);
    if (!seen) {
        return std::nullopt;
    }
    std::uint8_t* bits = seen->data();
    // The 0 that stands in without a key is never compared, or black would pass for the key.
    const std::uint32_t keyStored = key ? StoredColour(form, *key) : 0;
    bool zeroIsTransparent = key.has_value();
    std::uint64_t colours = 0;
    for (std::size_t at = 0; at + 4 <= rgba.size(); at += 4) {
        if (rgba[at + 3] < kOpaqueAlpha) {
            zeroIsTransparent = true;
            continue;
        }
        const std::uint32_t stored = StoredColour(form, rgba[at], rgba[at + 1], rgba[at + 2]);
        if (key && stored == keyStored) {
            continue;
        }
        // Stored colour 13 is bit 5 of byte 1, as 13 >> 3 is 1 and 13 & 7 is 5.
        std::uint8_t& byte = bits[stored >> 3];
        const auto bit = static_cast<std::uint8_t>(1U << (stored & 7));
        if ((byte & bit) == 0) {
            byte = static_cast<std::uint8_t>(byte | bit);
            ++colours;
        }
    }
    // Transparent pixels and the key share entry 0, so together they add one, not two.
    return colours + (zeroIsTransparent ? 1 : 0);
}

PictureOutcome IndexColours(Picture picture, const ColourRules& rules) {
    if (!picture.IsColour()) {
        return picture;
    }
    const std::uint64_t pixels = std::uint64_t{picture.width} * picture.height;
    std::optional<ByteBuffer> indexes = MakeZeroedBuffer(static_cast<std::int64_t>(pixels));
    if (!indexes) {
        return NoWorkBuffer();
    }
    PaletteBuilder builder(rules);
    if (!FillIndexes(picture.rgba, indexes->Writable(), builder)) {
        const std::optional<std::uint64_t> count = CountColours(picture.rgba, rules.form, rules.key);
        if (!count) {
            return NoWorkBuffer();
        }
        return TooManyColours(*count, rules.limit);
    }
    picture.palette = builder.TakePalette();
    picture.indexes = std::move(*indexes);
    // Released last, because both walks read the colour form.
    picture.rgba = ByteBuffer();
    return picture;
}

}  // namespace bmpconv::cli
