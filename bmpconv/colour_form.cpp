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

ComponentForm FormOf(PaletteFormat format) {
    return format == PaletteFormat::Bits12 ? TopFourBits() : FullComponents();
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

void StoredColourIndexes::RaiseIndexes() {
    for (std::size_t slot = 0; slot < kSlots; ++slot) {
        if (colours_[slot] != kEmpty) {
            ++indexes_[slot];
        }
    }
}

}  // namespace bmpconv::cli
