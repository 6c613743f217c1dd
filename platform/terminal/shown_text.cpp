/*
 * Splits text into pieces that can be drawn, then measures, cuts and wraps it by those pieces.
 * SplitShown does the splitting, and the functions for width, head, tail, cursor boundaries and
 * wrapping walk its result, so they agree on where a character begins and how wide it is. FitText
 * builds on WrapLine and ShownColumns to choose a dialog's layout. Character set and widths come
 * from the process locale, which must therefore be set before they are asked for. Wrapped lines
 * are views into the caller's text, which must outlive them.
 */
#include "platform/terminal/shown_text.h"

#include <langinfo.h>
#include <strings.h>

#include <cwchar>

namespace bmpconv::terminal {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void AppendEscaped(std::string& shown, unsigned char byte) {
    if (byte < 0x20) {
        shown += '^';
        // Adding 0x40 gives the letter of the caret form: a tab, 0x09, becomes 0x49 and is drawn
        // as "^I".
        shown += static_cast<char>(byte + 0x40);
    } else if (byte == 0x7F) {
        shown += "^?";
    } else if (byte >= 0x80) {
        shown += "\\x";
        shown += kHex[byte >> 4];
        shown += kHex[byte & 0xF];
    } else {
        shown += static_cast<char>(byte);
    }
}

ShownPiece OneBytePiece(std::string_view text, std::size_t offset) {
    ShownPiece piece{offset, 1, {}, 0};
    AppendEscaped(piece.shown, static_cast<unsigned char>(text[offset]));
    // The escaped form is pure ASCII, so its bytes equal its cells: 0xE9 becomes "\xE9" and takes
    // four.
    piece.columns = static_cast<int>(piece.shown.size());
    return piece;
}

// Compares what is drawn, so a tab, shown as "^I", is no place to break a line.
bool IsSpace(const ShownPiece& piece) { return piece.shown == " "; }

std::string_view TrimTrailingSpaces(std::string_view text) {
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    return text;
}

std::string_view SkipLeadingSpaces(std::string_view text) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    return text;
}

}  // namespace

Charset LocaleCharset() {
    // Answers for the locale in force, which is "C" until the program calls setlocale.
    const char* codeset = nl_langinfo(CODESET);
    const bool utf8 = codeset != nullptr &&
                      (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0);
    return utf8 ? Charset::Utf8 : Charset::SingleByte;
}

std::optional<DecodedCharacter> DecodeUtf8(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    char32_t codePoint = 0;
    // The lowest code point that needs this length. The bytes C0 AF would decode to 0x2F, below
    // 0x80, and are refused as overlong.
    char32_t smallest = 0;
    if (lead < 0x80) {
        return DecodedCharacter{lead, 1};
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, codePoint = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, codePoint = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, codePoint = lead & 0x07, smallest = 0x10000;
    } else {
        // A continuation byte without a lead, or a lead from 0xF8 up, starts no valid sequence.
        return std::nullopt;
    }
    if (text.size() < length) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) {
            return std::nullopt;
        }
        // Each following byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    if (codePoint < smallest || codePoint > 0x10FFFF || surrogate) {
        return std::nullopt;
    }
    return DecodedCharacter{codePoint, length};
}

int CharacterColumns(char32_t codePoint) { return ::wcwidth(static_cast<wchar_t>(codePoint)); }

std::vector<ShownPiece> SplitShown(std::string_view text, Charset charset) {
    std::vector<ShownPiece> pieces;
    // Whether the last piece is a character drawn as itself, which a
    // zero-width character after it joins.
    bool lastDrawnAsItself = false;
    std::size_t offset = 0;
    while (offset < text.size()) {
        const auto byte = static_cast<unsigned char>(text[offset]);
        // In a single-byte locale each byte from 0x80 up takes this way too and is drawn as \xNN.
        if (byte < 0x80 || charset != Charset::Utf8) {
            pieces.push_back(OneBytePiece(text, offset));
            // An escape such as "^I" does not count, so a combining mark after it is escaped
            // instead of landing on the escape's last letter.
            lastDrawnAsItself = byte >= 0x20 && byte < 0x7F;
            ++offset;
            continue;
        }
        const std::optional<DecodedCharacter> decoded = DecodeUtf8(text.substr(offset));
        const int columns = decoded ? CharacterColumns(decoded->codePoint) : -1;
        if (columns < 0 || (columns == 0 && !lastDrawnAsItself)) {
            // Not UTF-8, or nothing to draw it with: its bytes one by one.
            const std::size_t length = decoded ? decoded->length : 1;
            for (std::size_t i = 0; i < length; ++i) {
                pieces.push_back(OneBytePiece(text, offset + i));
            }
            lastDrawnAsItself = false;
            offset += length;
            continue;
        }
        const std::string_view bytes = text.substr(offset, decoded->length);
        // The flag checked above guarantees a last piece to join. "e" followed by the mark CC 81
        // becomes one piece of three bytes and one cell.
        if (columns == 0) {
            pieces.back().length += bytes.size();
            pieces.back().shown += bytes;
        } else {
            pieces.push_back({offset, bytes.size(), std::string(bytes), columns});
        }
        lastDrawnAsItself = true;
        offset += bytes.size();
    }
    return pieces;
}

std::string VisibleText(std::string_view text, Charset charset) {
    std::string shown;
    for (const ShownPiece& piece : SplitShown(text, charset)) {
        shown += piece.shown;
    }
    return shown;
}

int ShownColumns(std::string_view text, Charset charset) {
    int columns = 0;
    for (const ShownPiece& piece : SplitShown(text, charset)) {
        columns += piece.columns;
    }
    return columns;
}

std::string ShownHead(std::string_view text, int columns, Charset charset) {
    std::string shown;
    int used = 0;
    for (const ShownPiece& piece : SplitShown(text, charset)) {
        // Stops at the first piece that does not fit, even if a narrower one follows, so the
        // result is an unbroken beginning: "ab" and a two-cell character in three columns give
        // "ab".
        if (used + piece.columns > columns) {
            break;
        }
        used += piece.columns;
        shown += piece.shown;
    }
    return shown;
}

std::size_t TailStart(std::string_view text, int columns, Charset charset) {
    const std::vector<ShownPiece> pieces = SplitShown(text, charset);
    // Stays at the end of the text, an empty tail, when not even the last piece fits.
    std::size_t start = text.size();
    int used = 0;
    for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
        if (used + piece->columns > columns) {
            break;
        }
        used += piece->columns;
        start = piece->offset;
    }
    return start;
}

std::size_t PreviousBoundary(std::string_view text, std::size_t position, Charset charset) {
    std::size_t boundary = 0;
    for (const ShownPiece& piece : SplitShown(text, charset)) {
        // A position inside a piece leads back to that piece's own start, and position 0 stays 0.
        if (piece.offset >= position) {
            break;
        }
        boundary = piece.offset;
    }
    return boundary;
}

std::size_t NextBoundary(std::string_view text, std::size_t position, Charset charset) {
    for (const ShownPiece& piece : SplitShown(text, charset)) {
        // The first piece that ends beyond the position holds it, so a cursor before "e" with a
        // combining mark steps over both.
        if (piece.offset + piece.length > position) {
            return piece.offset + piece.length;
        }
    }
    return text.size();
}

std::vector<std::string_view> WrapLine(std::string_view line, int columns, Charset charset) {
    std::vector<std::string_view> lines;
    std::string_view rest = line;
    // With no width at all the line is returned whole.
    while (columns > 0 && ShownColumns(rest, charset) > columns) {
        // The last space that ends a head which fits, else the first space
        // after the overlong first word.
        std::size_t lastFitting = std::string_view::npos;
        std::size_t firstAfterWord = std::string_view::npos;
        int used = 0;
        bool seenWord = false;
        for (const ShownPiece& piece : SplitShown(rest, charset)) {
            // Spaces before the first word are no break, as cutting there would give an empty
            // line.
            if (IsSpace(piece) && seenWord) {
                // `used` does not yet count this space, so a word may end exactly at the edge. For
                // "ab cd ef" in 5 columns the space at offset 5 is reached with 5 cells used,
                // which gives "ab cd" and then "ef".
                if (used <= columns) {
                    lastFitting = piece.offset;
                } else if (firstAfterWord == std::string_view::npos) {
                    firstAfterWord = piece.offset;
                }
            }
            seenWord = seenWord || !IsSpace(piece);
            used += piece.columns;
            // Past the width no later space can fit, so the search ends as soon as either kind of
            // break is known.
            if (used > columns && (lastFitting != std::string_view::npos ||
                                   firstAfterWord != std::string_view::npos)) {
                break;
            }
        }
        const std::size_t cut = lastFitting != std::string_view::npos ? lastFitting : firstAfterWord;
        // No space follows a word, so the remainder cannot be broken and becomes the last line at
        // its full width.
        if (cut == std::string_view::npos) {
            break;
        }
        lines.push_back(TrimTrailingSpaces(rest.substr(0, cut)));
        // A word always comes before the cut, so the rest gets shorter each time and the loop
        // ends.
        rest = SkipLeadingSpaces(rest.substr(cut));
        // Only spaces were left after the cut; returning here avoids an empty last line.
        if (rest.empty()) {
            return lines;
        }
    }
    lines.push_back(rest);
    return lines;
}

FittedText FitText(const std::vector<std::string_view>& lines, int columns, int rows, int spacedRows,
                   int compactRows, Charset charset) {
    bool allFit = true;
    for (const std::string_view line : lines) {
        allFit = allFit && ShownColumns(line, charset) <= columns;
    }
    if (allFit) {
        return {lines, true};
    }
    std::vector<std::string_view> wrapped;
    for (const std::string_view line : lines) {
        for (const std::string_view part : WrapLine(line, columns, charset)) {
            wrapped.push_back(part);
        }
    }
    // With 3 wrapped lines, 5 spaced rows, 3 compact rows and a limit of 7, the spaced box needs 8
    // and fails, while the compact one needs 6 and is used.
    const int count = static_cast<int>(wrapped.size());
    if (count + spacedRows <= rows) {
        return {std::move(wrapped), true};
    }
    if (count + compactRows <= rows) {
        return {std::move(wrapped), false};
    }
    return {lines, true};
}

}  // namespace bmpconv::terminal
