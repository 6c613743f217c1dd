/*
 * Checks how text that may or may not be valid UTF-8 is decoded, measured, cut, wrapped and edited
 * for a terminal. The tests build up from decoding one character, through splitting text into
 * shown pieces with their column widths, to heads, tails, boundaries, line wrapping, box fitting
 * and the input field. Positions are byte offsets into the original text, while widths are columns
 * of what is shown, and the two differ for wide characters and escapes. Tests that depend on
 * widths use a fixture that switches the process to a UTF-8 locale; plain decoding does without
 * it.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <string>
#include <vector>

#include "platform/terminal/curses_ui.h"
#include "platform/terminal/shown_text.h"

namespace bmpconv::terminal {
namespace {

// Widths come from the C library, as curses takes them: the tests run in a
// UTF-8 locale and give the process its own locale back afterwards.
class Utf8Locale : public ::testing::Test {
protected:
    void SetUp() override {
        // A null argument only asks for the current locale. The answer is copied before the next
        // call, because setlocale may overwrite the string it returned.
        saved_ = std::setlocale(LC_CTYPE, nullptr);
        // A fatal failure here skips the test body, but TearDown still runs, so the name must
        // already be saved.
        ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    }
    void TearDown() override { std::setlocale(LC_CTYPE, saved_.c_str()); }

private:
    std::string saved_;
};

TEST(DecodeUtf8, TakesWellFormedSequencesOnly) {
    struct Case {
        std::string bytes;
        std::optional<char32_t> codePoint;
        std::size_t length;
    };
    // The length counts only the bytes of the first character, so the trailing x leaves it at 2.
    // Overlong forms spend more bytes than the value needs: C0 AF would give 0x2F, which fits in
    // one byte. ED A0 80 would give the surrogate 0xD800, and F4 90 80 80 would give 0x110000, one
    // past the last code point.
    const Case cases[] = {
        {"A", U'A', 1},
        {"\xC3\xA9x", 0xE9, 2},
        {"\xE6\x97\xA5", 0x65E5, 3},
        {"\xF0\x9F\x98\x80", 0x1F600, 4},
        {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
        {"", std::nullopt, 0},
        {"\x80", std::nullopt, 0},              // a continuation byte alone
        {"\xC3", std::nullopt, 0},              // cut short
        {"\xE6\x97", std::nullopt, 0},          // cut short
        {"\xC3(", std::nullopt, 0},             // not followed by a continuation
        {"\xC0\xAF", std::nullopt, 0},          // overlong
        {"\xE0\x80\xAF", std::nullopt, 0},      // overlong
        {"\xF0\x8F\xBF\xBF", std::nullopt, 0},  // overlong
        {"\xED\xA0\x80", std::nullopt, 0},      // a surrogate
        {"\xF4\x90\x80\x80", std::nullopt, 0},  // above U+10FFFF
        {"\xF8\x88\x80\x80\x80", std::nullopt, 0},
        {"\xFF", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        const std::optional<DecodedCharacter> decoded = DecodeUtf8(c.bytes);
        // Once this holds, a decoded character means the case has a code point too, so the
        // dereference below is valid.
        ASSERT_EQ(decoded.has_value(), c.codePoint.has_value()) << testing::PrintToString(c.bytes);
        if (decoded) {
            EXPECT_EQ(decoded->codePoint, *c.codePoint) << testing::PrintToString(c.bytes);
            EXPECT_EQ(decoded->length, c.length) << testing::PrintToString(c.bytes);
        }
    }
}

TEST_F(Utf8Locale, SplitShownMakesCharactersOfUtf8AndEscapesTheRest) {
    struct Piece {
        std::string shown;
        int columns;
    };
    struct Case {
        std::string text;
        Charset charset;
        std::vector<Piece> pieces;
    };
    // An escape such as \xCC takes four columns and ^A takes two. A sequence cut short is escaped
    // byte by byte, and the good character after it is kept. Some literals are split in two
    // because \x takes in every hex digit that follows, so a letter a or b would become part of
    // the number.
    const Case cases[] = {
        {"a\x01\x7F", Charset::Utf8, {{"a", 1}, {"^A", 2}, {"^?", 2}}},
        {"caf\xC3\xA9", Charset::Utf8, {{"c", 1}, {"a", 1}, {"f", 1}, {"\xC3\xA9", 1}}},
        {"\xE6\x97\xA5\xE6\x9C\xAC", Charset::Utf8, {{"\xE6\x97\xA5", 2}, {"\xE6\x9C\xAC", 2}}},
        // A combining mark joins the character before it.
        {"e\xCC\x81x", Charset::Utf8, {{"e\xCC\x81", 1}, {"x", 1}}},
        // ... and has nothing to join at the start or after an escape.
        {"\xCC\x81", Charset::Utf8, {{"\\xCC", 4}, {"\\x81", 4}}},
        {"\xFF\xCC\x81", Charset::Utf8, {{"\\xFF", 4}, {"\\xCC", 4}, {"\\x81", 4}}},
        {"a\xFF" "b", Charset::Utf8, {{"a", 1}, {"\\xFF", 4}, {"b", 1}}},
        {"\xE6\x97" "a", Charset::Utf8, {{"\\xE6", 4}, {"\\x97", 4}, {"a", 1}}},
        // A control character of the upper range is never sent as it is.
        {"\xC2\x85", Charset::Utf8, {{"\\xC2", 4}, {"\\x85", 4}}},
        {"caf\xC3\xA9", Charset::SingleByte, {{"c", 1}, {"a", 1}, {"f", 1}, {"\\xC3", 4}, {"\\xA9", 4}}},
        {"", Charset::Utf8, {}},
    };
    for (const Case& c : cases) {
        const std::vector<ShownPiece> pieces = SplitShown(c.text, c.charset);
        // Stops the test before the loop could index past the expected pieces.
        ASSERT_EQ(pieces.size(), c.pieces.size()) << testing::PrintToString(c.text);
        std::size_t offset = 0;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_EQ(pieces[i].shown, c.pieces[i].shown) << testing::PrintToString(c.text) << " piece " << i;
            EXPECT_EQ(pieces[i].columns, c.pieces[i].columns) << testing::PrintToString(c.text) << " piece " << i;
            // Pieces must lie end to end in the original bytes, not in the shown text: for a, ^A,
            // ^? the offsets are 0, 1, 2. Together with the total after the loop this shows that
            // no byte is lost or counted twice.
            EXPECT_EQ(pieces[i].offset, offset) << testing::PrintToString(c.text) << " piece " << i;
            offset += pieces[i].length;
        }
        EXPECT_EQ(offset, c.text.size()) << testing::PrintToString(c.text);
    }
}

TEST_F(Utf8Locale, HeadsAndTailsNeverSplitACharacter) {
    struct Case {
        std::string text;
        int columns;
        Charset charset;
        std::string head;
        std::size_t tailStart;
    };
    const std::string japanese = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";  // three double-width characters
    // In 5 columns two double-width characters fit and a third would need 6, so the head is the
    // first 6 bytes and the tail starts at byte 3. When nothing fits, the tail starts at the end
    // of the text. An escape is not split either: a and \xFF need 1 + 4 columns, so 4 columns hold
    // just one of them.
    const Case cases[] = {
        {japanese, 5, Charset::Utf8, japanese.substr(0, 6), 3},
        {japanese, 6, Charset::Utf8, japanese, 0},
        {japanese, 1, Charset::Utf8, "", japanese.size()},
        {"abc", 2, Charset::Utf8, "ab", 1},
        {"abc", 0, Charset::Utf8, "", 3},
        {"a\xFF", 4, Charset::SingleByte, "a", 1},
        {"a\xFF", 5, Charset::SingleByte, "a\\xFF", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShownHead(c.text, c.columns, c.charset), c.head) << testing::PrintToString(c.text) << " in " << c.columns;
        EXPECT_EQ(TailStart(c.text, c.columns, c.charset), c.tailStart) << testing::PrintToString(c.text) << " in " << c.columns;
    }
    // Three characters of two columns and one of one make 7, although the text has 10 bytes.
    EXPECT_EQ(ShownColumns(japanese + "a", Charset::Utf8), 7);
    EXPECT_EQ(VisibleText("x\xE6\x97\xA5\xFF", Charset::Utf8), "x\xE6\x97\xA5\\xFF");
}

TEST_F(Utf8Locale, BoundariesLieBetweenCharacters) {
    // a | U+65E5 | a byte that is not UTF-8 | e with a combining acute
    const std::string text = "a\xE6\x97\xA5\xFF" "e\xCC\x81";
    struct Case {
        std::size_t position, previous, next;
    };
    // Characters start at bytes 0, 1, 4 and 5, and the text ends at 8. Position 2 is inside the
    // second character, so it goes back to 1 and on to 4. At either end of the text the position
    // stays put.
    const Case cases[] = {{0, 0, 1}, {1, 0, 4}, {2, 1, 4}, {4, 1, 5}, {5, 4, 8}, {8, 5, 8}};
    for (const Case& c : cases) {
        EXPECT_EQ(PreviousBoundary(text, c.position, Charset::Utf8), c.previous) << c.position;
        EXPECT_EQ(NextBoundary(text, c.position, Charset::Utf8), c.next) << c.position;
    }
    // In a single-byte charset each byte is a character, so the steps are 1 even within what would
    // be a UTF-8 sequence.
    EXPECT_EQ(PreviousBoundary(text, 4, Charset::SingleByte), 3u);
    EXPECT_EQ(NextBoundary(text, 1, Charset::SingleByte), 2u);
}

TEST_F(Utf8Locale, WrapLineBreaksAtSpacesWithinTheWidth) {
    struct Case {
        std::string line;
        int columns;
        std::vector<std::string> lines;
    };
    const std::string question = "Enter number of bitplanes required (1 to 8)";
    // "Enter number of" takes 15 columns, and the next word would pass 16. Spaces at a break are
    // dropped, but those at the start of the line stay. A word longer than the width is left
    // whole, so a result can be wider than asked. An empty line still gives one line.
    const Case cases[] = {
        {question, 16, {"Enter number of", "bitplanes", "required (1 to", "8)"}},
        {question, 26, {"Enter number of bitplanes", "required (1 to 8)"}},
        {question, 43, {question}},
        {"a verylongword b", 5, {"a", "verylongword", "b"}},
        {"aa   bb", 4, {"aa", "bb"}},
        {"  abc def", 5, {"  abc", "def"}},
        {"abcdefgh", 3, {"abcdefgh"}},
        {"\xE6\x97\xA5\xE6\x9C\xAC \xE8\xAA\x9E", 4, {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE8\xAA\x9E"}},
        {"", 5, {""}},
    };
    for (const Case& c : cases) {
        const std::vector<std::string_view> wrapped = WrapLine(c.line, c.columns, Charset::Utf8);
        // The views are copied into strings so that they can be compared with the expected lines.
        EXPECT_EQ(std::vector<std::string>(wrapped.begin(), wrapped.end()), c.lines)
            << testing::PrintToString(c.line) << " in " << c.columns;
    }
}

TEST_F(Utf8Locale, FitTextWrapsOnlyWhenTheBoxCanHoldIt) {
    const std::string_view question = "Enter number of bitplanes required (1 to 8)";
    struct Case {
        std::vector<std::string_view> lines;
        int columns, rows;
        std::vector<std::string_view> fitted;
        bool spaced;
    };
    const Case cases[] = {
        {{"Done!"}, 10, 8, {"Done!"}, true},
        {{question}, 26, 12, {"Enter number of bitplanes", "required (1 to 8)"}, true},
        // Four lines and the box's four other rows: only without the spacers.
        {{question}, 16, 8, {"Enter number of", "bitplanes", "required (1 to", "8)"}, false},
        // Not even that fits: the line is kept and cut at the edge.
        {{question}, 16, 7, {question}, true},
        {{"ab cd", ""}, 3, 10, {"ab", "cd", ""}, true},
    };
    for (const Case& c : cases) {
        // At 16 x 8 the four wrapped lines and 4 more make exactly 8 rows, whereas 6 more would
        // make 10, so spaced is false. At 16 x 7 even 4 + 4 is too much, and the unwrapped line
        // comes back with spaced true.
        const FittedText fitted = FitText(c.lines, c.columns, c.rows, 6, 4, Charset::Utf8);
        EXPECT_EQ(fitted.lines, c.fitted) << c.lines.front() << " in " << c.columns << " x " << c.rows;
        EXPECT_EQ(fitted.spaced, c.spaced) << c.lines.front() << " in " << c.columns << " x " << c.rows;
    }
}

TEST_F(Utf8Locale, LineEditMovesAndDeletesByCharacter) {
    const std::string japanese = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";
    struct Case {
        std::string text;
        Charset charset;
        std::vector<int> keys;
        std::string result;
    };
    // The byte 0xE3 completes 83 81 behind it, so the cursor moves from 0 to 3 and z lands after
    // the character. Deleting e with its combining mark removes all three bytes at once. Both 8
    // and 127 act as backspace, and at the start of the text 127 removes nothing.
    const Case cases[] = {
        {japanese, Charset::Utf8, {KEY_BACKSPACE}, japanese.substr(0, 6)},
        {japanese, Charset::Utf8, {KEY_HOME, KEY_RIGHT, 'x'}, japanese.substr(0, 3) + "x" + japanese.substr(3)},
        {japanese, Charset::Utf8, {KEY_LEFT, KEY_DC}, japanese.substr(0, 6)},
        {japanese, Charset::Utf8, {KEY_HOME, KEY_DC, 127}, japanese.substr(3)},
        // Typed a byte at a time, as the terminal sends it.
        {"", Charset::Utf8, {0xE6, 0x97, 0xA5, 'a', KEY_LEFT, KEY_LEFT, 'b'}, "b\xE6\x97\xA5" "a"},
        // The byte that completes a character leaves the cursor after all of it.
        {"\x83\x81", Charset::Utf8, {KEY_HOME, 0xE3, 'z'}, "\xE3\x83\x81z"},
        {"e\xCC\x81", Charset::Utf8, {8}, ""},
        {"a\xFF" "b", Charset::Utf8, {KEY_LEFT, KEY_BACKSPACE}, "ab"},
        {"caf\xC3\xA9", Charset::SingleByte, {KEY_BACKSPACE}, "caf\xC3"},
        {"caf\xC3\xA9", Charset::SingleByte, {KEY_LEFT, KEY_LEFT, 'x'}, "cafx\xC3\xA9"},
    };
    for (const Case& c : cases) {
        // The cursor starts at the end of the text, which is why a first backspace removes the
        // last character.
        LineEdit field(c.text, 100, c.charset);
        for (const int key : c.keys) {
            // A key that changes nothing, such as a backspace at the start, still counts as
            // handled.
            EXPECT_TRUE(field.HandleKey(key));
        }
        EXPECT_EQ(field.text(), c.result) << testing::PrintToString(c.text);
    }
    LineEdit limited("ab", 3, Charset::Utf8);
    EXPECT_TRUE(limited.HandleKey('c'));
    // The field is full after c, so d is dropped but still reported as handled. Only a key the
    // field has no use for, here F1, gives false.
    EXPECT_TRUE(limited.HandleKey('d'));
    EXPECT_EQ(limited.text(), "abc");
    EXPECT_FALSE(limited.HandleKey(KEY_F(1)));
}

}  // namespace
}  // namespace bmpconv::terminal
