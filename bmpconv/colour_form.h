// How a palette form tells colours apart, and two small tables from
// colours to palette indexes. Two colours are one colour when the palette
// file would store them alike: at 12 bits 0x123456 and 0x1F3A5C are both
// $0135, and the hardware cannot show them apart.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "bmpconv/picture.h"

namespace bmpconv::cli {

// Alpha below this is transparent.
inline constexpr std::uint8_t kOpaqueAlpha = 128;

// What a palette form keeps of each 8-bit component. The table is the
// whole rule, so any form that treats the components alike (a cut, a
// rounding) is one more table.
struct ComponentForm {
    std::array<std::uint8_t, 256> stored{};
};

// 24-bit forms: every component value is its own.
[[nodiscard]] ComponentForm FullComponents();
// The 12-bit forms: the top four bits of each component, or its nearest
// 4-bit value, (v + 8) / 17.
[[nodiscard]] ComponentForm TopFourBits();
[[nodiscard]] ComponentForm RoundedFourBits();

// A colour as `form` stores it, packed as 0xRRGGBB of stored components;
// colours that compare equal pack alike, and every packing is below 2^24.
[[nodiscard]] inline std::uint32_t StoredColour(const ComponentForm& form, std::uint8_t red, std::uint8_t green,
                                                std::uint8_t blue) {
    return std::uint32_t{form.stored[red]} << 16 | std::uint32_t{form.stored[green]} << 8 | form.stored[blue];
}
[[nodiscard]] inline std::uint32_t StoredColour(const ComponentForm& form, Rgb colour) {
    return StoredColour(form, colour.red, colour.green, colour.blue);
}

// A colour written RRGGBB in hexadecimal digits of either case, as
// --transparent takes it; nothing for any other text.
[[nodiscard]] std::optional<Rgb> ReadHexColour(std::string_view text);

// Stored colours to palette indexes, for at most 256 colours: open
// addressing in a table a quarter full at most, small enough to stay in
// the first-level cache.
class StoredColourIndexes {
public:
    StoredColourIndexes();
    // The index of `stored`, or nothing when it has none.
    [[nodiscard]] std::optional<std::uint8_t> Find(std::uint32_t stored) const;
    // Gives `stored` its index unless it has one; false when the table
    // already holds 256 colours.
    bool Add(std::uint32_t stored, std::uint8_t index);
    // Every index one higher (room made for index 0); none may be 255.
    void RaiseIndexes();
    [[nodiscard]] std::size_t Count() const { return count_; }

private:
    static constexpr std::size_t kSlots = 1024;
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;  // no stored colour packs to this
    [[nodiscard]] static std::size_t SlotOf(std::uint32_t stored);
    std::array<std::uint32_t, kSlots> colours_;
    std::array<std::uint8_t, kSlots> indexes_{};
    std::size_t count_ = 0;
};

// Colours met lately and their indexes, one slot a colour by a hash of its
// four bytes R G B A: most pixels find their index here, without working
// out their stored form.
class RecentColours {
public:
    RecentColours() { Forget(); }
    // The slot of an opaque pixel's four bytes, read as one 32-bit value.
    [[nodiscard]] static std::size_t SlotOf(std::uint32_t pixel) {
        return static_cast<std::size_t>((pixel * 0x9E3779B1U) >> (32 - kSlotBits));
    }
    [[nodiscard]] bool Holds(std::size_t slot, std::uint32_t pixel) const { return pixels_[slot] == pixel; }
    [[nodiscard]] std::uint8_t IndexAt(std::size_t slot) const { return indexes_[slot]; }
    void Keep(std::size_t slot, std::uint32_t pixel, std::uint8_t index) {
        pixels_[slot] = pixel;
        indexes_[slot] = index;
    }
    // Every slot empty. An empty slot holds 0, the bytes of a transparent
    // pixel, which is never kept.
    void Forget() { pixels_.fill(0); }

private:
    static constexpr int kSlotBits = 12;
    std::array<std::uint32_t, std::size_t{1} << kSlotBits> pixels_;
    std::array<std::uint8_t, std::size_t{1} << kSlotBits> indexes_{};
};

}  // namespace bmpconv::cli
