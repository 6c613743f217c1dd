/*
 * Builds tables from an 8-bit component to its stored value, parses hex colours, and maps stored
 * colours to one-byte indexes through a fixed hash table with linear probing. Add and Find probe
 * from the same slot, and no entry is ever removed, so reaching an empty slot proves a colour
 * absent.
 */
#include "bmpconv/colour_form.h"

namespace bmpconv::cli {

ComponentForm FullComponents() {
    ComponentForm form;
    for (std::size_t v = 0; v < form.stored.size(); ++v) {
        form.stored[v] = static_cast<std::uint8_t>(v);
    }
    return form;
}

ComponentForm TopFourBits() {
    ComponentForm form;
    for (std::size_t v = 0; v < form.stored.size(); ++v) {
        form.stored[v] = static_cast<std::uint8_t>(v >> 4);
    }
    return form;
}

ComponentForm RoundedFourBits() {
    ComponentForm form;
    for (std::size_t v = 0; v < form.stored.size(); ++v) {
        // Rounds to the nearest multiple of 17, the step between 4-bit levels on the 0 to 255
        // scale: 8 gives 0, 9 gives 1 and 255 gives 15.
        form.stored[v] = static_cast<std::uint8_t>((v + 8) / 17);
    }
    return form;
}

std::optional<Rgb> ReadHexColour(std::string_view text) {
    if (text.size() != 6) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (const char digit : text) {
        int nibble = -1;
        if (digit >= '0' && digit <= '9') nibble = digit - '0';
        if (digit >= 'a' && digit <= 'f') nibble = digit - 'a' + 10;
        if (digit >= 'A' && digit <= 'F') nibble = digit - 'A' + 10;
        if (nibble < 0) {
            return std::nullopt;
        }
        value = value << 4 | static_cast<std::uint32_t>(nibble);
    }
    return Rgb{static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
               static_cast<std::uint8_t>(value)};
}

StoredColourIndexes::StoredColourIndexes() { colours_.fill(kEmpty); }

std::size_t StoredColourIndexes::SlotOf(std::uint32_t stored) {
    // Fibonacci hashing: the top bits of the product spread neighbouring
    // colours over the whole table.
    return static_cast<std::size_t>((stored * 0x9E3779B1U) >> 22) & (kSlots - 1);
}

std::optional<std::uint8_t> StoredColourIndexes::Find(std::uint32_t stored) const {
    for (std::size_t slot = SlotOf(stored);; slot = (slot + 1) & (kSlots - 1)) {
        if (colours_[slot] == stored) {
            return indexes_[slot];
        }
        if (colours_[slot] == kEmpty) {
            return std::nullopt;
        }
    }
}

// Keeps the first index when a colour is added twice. The probe runs before the count check, so a
// known colour still succeeds with 256 held; only a new one is refused then.
bool StoredColourIndexes::Add(std::uint32_t stored, std::uint8_t index) {
    std::size_t slot = SlotOf(stored);
    for (; colours_[slot] != kEmpty; slot = (slot + 1) & (kSlots - 1)) {
        if (colours_[slot] == stored) {
            return true;
        }
    }
    if (count_ == 256) {
        return false;
    }
    colours_[slot] = stored;
    indexes_[slot] = index;
    ++count_;
    return true;
}

// Slots depend on the colours alone, so raising the indexes moves no entry. An index of 255 would
// wrap to 0.
void StoredColourIndexes::RaiseIndexes() {
    for (std::size_t slot = 0; slot < kSlots; ++slot) {
        if (colours_[slot] != kEmpty) {
            ++indexes_[slot];
        }
    }
}

}  // namespace bmpconv::cli
