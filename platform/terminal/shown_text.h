// How the bytes of a name or message appear on the terminal: which bytes form
// one character, what is drawn for it and how many cells it takes, and how a
// text is cut or wrapped to a width. No drawing here, so the rules can be
// tested on their own.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bmpconv::terminal {

// The terminal's character set: UTF-8, or one byte per character.
enum class Charset { SingleByte, Utf8 };

// The character set of the process's current LC_CTYPE locale.
[[nodiscard]] Charset LocaleCharset();

// One well-formed UTF-8 sequence at the start of a text (no overlong forms,
// no surrogates, nothing above U+10FFFF).
struct DecodedCharacter {
    char32_t codePoint = 0;
    std::size_t length = 0;
};
[[nodiscard]] std::optional<DecodedCharacter> DecodeUtf8(std::string_view text);

// The cells a character takes in the current locale (the C library's
// wcwidth, as curses counts them): 0, 1 or 2, or -1 when it cannot be shown.
[[nodiscard]] int CharacterColumns(char32_t codePoint);

// One character of a text as it is drawn. Control characters become ^X and
// bytes that cannot be shown as characters become \xNN, so that nothing
// reaches the terminal raw. In a UTF-8 locale a well-formed, printable
// character is drawn as itself, with any zero-width characters after it
// (combining marks) in the same piece; everything else is one byte a piece.
struct ShownPiece {
    std::size_t offset = 0;  // where its bytes begin in the text
    std::size_t length = 0;  // how many bytes of the text it holds
    std::string shown;       // what is drawn
    int columns = 0;         // the cells it takes
};
[[nodiscard]] std::vector<ShownPiece> SplitShown(std::string_view text, Charset charset);

// The whole text as drawn, and the cells it takes.
[[nodiscard]] std::string VisibleText(std::string_view text, Charset charset);
[[nodiscard]] int ShownColumns(std::string_view text, Charset charset);

// What is drawn of the text's beginning in at most `columns` cells; a
// character that would not fit whole is left out.
[[nodiscard]] std::string ShownHead(std::string_view text, int columns, Charset charset);

// Where the longest tail of the text that fits in `columns` cells begins.
[[nodiscard]] std::size_t TailStart(std::string_view text, int columns, Charset charset);

// The byte offsets of the character boundaries around `position`: the start
// of the character before it and the end of the character at it (the text's
// ends when there is none).
[[nodiscard]] std::size_t PreviousBoundary(std::string_view text, std::size_t position, Charset charset);
[[nodiscard]] std::size_t NextBoundary(std::string_view text, std::size_t position, Charset charset);

// One line broken at spaces into lines of at most `columns` cells. The
// spaces at a break are dropped; a word longer than the width stays whole on
// a line of its own.
[[nodiscard]] std::vector<std::string_view> WrapLine(std::string_view line, int columns, Charset charset);

// The lines of a dialog's text as they fit a box: `columns` cells wide and
// `rows` rows for the whole box. `spacedRows` and `compactRows` are the rows
// the box needs besides the text with and without its blank spacer rows.
// Lines that all fit are kept. Otherwise they are wrapped, with spacers when
// the box can still hold them, without when only that fits; when even that
// does not fit, the lines are kept as they are and cut at the box edge.
struct FittedText {
    std::vector<std::string_view> lines;
    bool spaced = true;
};
[[nodiscard]] FittedText FitText(const std::vector<std::string_view>& lines, int columns, int rows,
                                 int spacedRows, int compactRows, Charset charset);

}  // namespace bmpconv::terminal
