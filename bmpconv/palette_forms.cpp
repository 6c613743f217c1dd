/*
 * Writes a palette in one of six binary forms and reads such bytes back into a colour table.
 * EncodePaletteForm and ColoursOfPaletteForm mirror each other: the reader finds each colour by an
 * offset computed from the layout the writer produces, so a change to one needs the same change in
 * the other. Both must be given the same form and count, because neither is found from the bytes,
 * not even where loadrgb32 stores its count. Missing data reads as zero on both sides, so a short
 * palette or a short file gives black or partly zero colours and no error.
 */
#include "bmpconv/palette_forms.h"

#include <algorithm>

namespace bmpconv::cli {

namespace {

constexpr std::uint16_t kColourRegister = 0x0180;  // COLOR00; each next register 2 further
constexpr std::uint16_t kBankControl = 0x0106;     // BPLCON3: bank in bits 13-15, low nibbles at bit 9
constexpr std::uint16_t kLowNibbles = 0x0200;
constexpr int kBankSize = 32;

// Writes the high byte first and drops bits above 16.
void PutWord(Bytes& out, unsigned word) {
    out.push_back(static_cast<std::uint8_t>(word >> 8));
    out.push_back(static_cast<std::uint8_t>(word));
}

void PutLong(Bytes& out, std::uint32_t value) {
    PutWord(out, value >> 16);
    PutWord(out, value & 0xFFFF);
}

// Rounding picks the 4-bit value n whose n x 17 is nearest. For 30 it gives 38 / 17 = 2, where the
// top four bits give 1. For 255 it gives 263 / 17 = 15, so the result always fits a nibble.
unsigned Nibble(std::uint8_t component, bool round) { return round ? (component + 8U) / 17U : component >> 4U; }

// 0x0RGB of a colour, from each component's chosen nibble.
unsigned TwelveBitWord(Rgb colour, bool round) {
    return Nibble(colour.red, round) << 8 | Nibble(colour.green, round) << 4 | Nibble(colour.blue, round);
}

// The half that TwelveBitWord leaves out when not rounding: 0x12, 0x34, 0x56 gives 0x0246 here and
// 0x0135 there.
unsigned LowNibblesWord(Rgb colour) {
    return (colour.red & 0x0FU) << 8 | (colour.green & 0x0FU) << 4 | (colour.blue & 0x0FU);
}

Rgb EntryOf(const Palette& palette, int index) {
    return static_cast<std::size_t>(index) < palette.size() ? palette[static_cast<std::size_t>(index)] : Rgb{};
}

// Multiplying by 17 repeats the nibble, so 0x8 becomes 0x88 and 0xF becomes 255. The mask lets
// callers pass a shifted word with higher bits still in it.
std::uint8_t Widened(unsigned nibble) { return static_cast<std::uint8_t>((nibble & 0x0F) * 17); }

Rgb OfTwelveBitWord(unsigned word) { return {Widened(word >> 8), Widened(word >> 4), Widened(word)}; }

// A word cut off by the end of the file counts as 0 as a whole; its one remaining byte is not
// used.
unsigned WordAt(ByteView file, std::size_t at) {
    return at + 1 < file.size() ? static_cast<unsigned>(file[at] << 8 | file[at + 1]) : 0U;
}

}  // namespace

// The names differ from those of -p: "12bit" for 12, and copper_aga with an underscore. The final
// return is reached only by a value outside the enumeration.
std::string_view PaletteFormName(PaletteForm form) {
    switch (form) {
        case PaletteForm::Bits12:
            return "12bit";
        case PaletteForm::Bits24:
            return "24bit";
        case PaletteForm::Bits32:
            return "32bit";
        case PaletteForm::LoadRgb32:
            return "loadrgb32";
        case PaletteForm::Copper:
            return "copper";
        case PaletteForm::CopperAga:
            return "copper_aga";
    }
    return "";
}

bool IsTwelveBitForm(PaletteForm form) { return form == PaletteForm::Bits12 || form == PaletteForm::Copper; }

// The count is taken as it is, without a clamp. For copper a count above 32 would run past the
// colour registers, which is why SettleOutputChoice refuses it.
Bytes EncodePaletteForm(const Palette& palette, const PaletteChoice& choice) {
    const int count = choice.count;
    Bytes out;
    switch (choice.form) {
        case PaletteForm::Bits12:
            for (int i = 0; i < count; ++i) {
                PutWord(out, TwelveBitWord(EntryOf(palette, i), choice.round));
            }
            break;
        case PaletteForm::Bits24:
        case PaletteForm::Bits32:
            for (int i = 0; i < count; ++i) {
                const Rgb colour = EntryOf(palette, i);
                if (choice.form == PaletteForm::Bits32) {
                    out.push_back(0);
                }
                out.insert(out.end(), {colour.red, colour.green, colour.blue});
            }
            break;
        case PaletteForm::LoadRgb32:
            PutWord(out, static_cast<unsigned>(count));
            PutWord(out, 0);
            for (int i = 0; i < count; ++i) {
                const Rgb colour = EntryOf(palette, i);
                for (const std::uint8_t component : {colour.red, colour.green, colour.blue}) {
                    // The multiplication repeats the byte four times: 0xAB becomes 0xABABABAB.
                    // Even 0xFF stays within 32 bits.
                    PutLong(out, component * 0x01010101U);
                }
            }
            PutLong(out, 0);
            break;
        case PaletteForm::Copper:
            for (int i = 0; i < count; ++i) {
                PutWord(out, kColourRegister + 2U * static_cast<unsigned>(i));
                PutWord(out, TwelveBitWord(EntryOf(palette, i), choice.round));
            }
            break;
        case PaletteForm::CopperAga:
            // Only the last bank can be short: a count of 40 gives a bank of 32 and one of 8. The
            // reader's offsets rely on this.
            for (int first = 0; first < count; first += kBankSize) {
                const int inBank = std::min(kBankSize, count - first);
                const unsigned bank = static_cast<unsigned>(first / kBankSize) << 13;
                // The high nibbles must go first. On AGA a colour write without the low-nibble bit
                // sets both halves of the component, so it would overwrite low nibbles written
                // before it.
                for (const bool low : {false, true}) {
                    PutWord(out, kBankControl);
                    // For bank 1 the two control words are 0x2000 and 0x2200.
                    PutWord(out, low ? bank | kLowNibbles : bank);
                    for (int j = 0; j < inBank; ++j) {
                        const Rgb colour = EntryOf(palette, first + j);
                        PutWord(out, kColourRegister + 2U * static_cast<unsigned>(j));
                        // No rounding here: the low nibbles of the second pass complete the value,
                        // and a rounded high nibble would no longer match them.
                        PutWord(out, low ? LowNibblesWord(colour) : TwelveBitWord(colour, false));
                    }
                }
            }
            break;
    }
    return out;
}

ColourTable ColoursOfPaletteForm(ByteView file, const PaletteChoice& choice) {
    ColourTable colours{};
    // The clamp keeps i within 0 to 255, whatever count is passed in.
    const auto count = static_cast<std::size_t>(std::clamp(choice.count, 0, 256));
    const auto byteAt = [&](std::size_t at) { return at < file.size() ? file[at] : std::uint8_t{0}; };
    for (std::size_t i = 0; i < count; ++i) {
        switch (choice.form) {
            case PaletteForm::Bits12:
                colours[i] = OfTwelveBitWord(WordAt(file, 2 * i));
                break;
            case PaletteForm::Bits24:
                colours[i] = {byteAt(3 * i), byteAt(3 * i + 1), byteAt(3 * i + 2)};
                break;
            case PaletteForm::Bits32:
                colours[i] = {byteAt(4 * i + 1), byteAt(4 * i + 2), byteAt(4 * i + 3)};
                break;
            case PaletteForm::LoadRgb32: {
                // Skips the 4-byte header and reads the first of each component's four equal
                // bytes; colour 1 is read at 16, 20 and 24.
                const std::size_t at = 4 + 12 * i;
                colours[i] = {byteAt(at), byteAt(at + 4), byteAt(at + 8)};
                break;
            }
            case PaletteForm::Copper:
                // The 2 skips the register word, so the order of the registers is taken for
                // granted and not read.
                colours[i] = OfTwelveBitWord(WordAt(file, 4 * i + 2));
                break;
            case PaletteForm::CopperAga: {
                // Bank b's high half begins at b x 2 x (4 + 4 x 32) bytes; its
                // low half follows the bank's high words.
                const std::size_t bank = i / kBankSize, j = i % kBankSize;
                const std::size_t inBank = std::min<std::size_t>(kBankSize, count - bank * kBankSize);
                // Colour 33 of 40 has bank 1 and j 1. The full bank before it takes 264 bytes, so
                // the high word is at 264 + 4 + 4 + 2 = 274. With 8 colours in the bank, the low
                // word is at 274 + 32 + 4 = 310.
                const std::size_t high = bank * 2 * (4 + 4 * kBankSize) + 4 + 4 * j + 2;
                const std::size_t low = high + 4 * inBank + 4;
                const unsigned h = WordAt(file, high), l = WordAt(file, low);
                // Each component joins its two nibbles: 0x0135 and 0x0246 give 0x12, 0x34, 0x56.
                colours[i] = {static_cast<std::uint8_t>((h >> 8 & 0xF) << 4 | (l >> 8 & 0xF)),
                              static_cast<std::uint8_t>((h >> 4 & 0xF) << 4 | (l >> 4 & 0xF)),
                              static_cast<std::uint8_t>((h & 0xF) << 4 | (l & 0xF))};
                break;
            }
        }
    }
    return colours;
}

}  // namespace bmpconv::cli
