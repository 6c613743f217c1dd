/*
 * Reads GIMP and JASC-PAL palettes from text into a Palette, or gives a text that says what is
 * wrong and, for most faults, on which line. ReadTextPalette splits the file into trimmed lines
 * and picks a reader by the first one. The readers take numbers off the front of a line with the
 * Take functions, which shorten the view they are given, so what remains afterwards tells whether
 * something followed. Lines are views into the file's bytes, which must stay alive while they are
 * used. Lines are indexed from 0 but reported from 1, hence the n + 1 in the messages.
 */
#include "bmpconv/palette_text.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>
#include <vector>

namespace bmpconv::cli {

namespace {

constexpr std::string_view kGimpFirstLine = "GIMP Palette";
constexpr std::string_view kJascFirstLine = "JASC-PAL";
constexpr std::string_view kJascVersion = "0100";
constexpr unsigned kMostColours = 256;

// The carriage return is a blank, so files with CR LF line ends need no handling of their own.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trimmed(std::string_view line) {
    while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
    while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
    return line;
}

// The file's lines, without their ends and the blanks around them, after
// a UTF-8 byte order mark if there is one.
std::vector<std::string_view> LinesOf(ByteView file) {
    std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // Blank lines are kept as empty views, so that an index still gives the line number. A
        // line end at the very end of the file adds no further line.
        lines.push_back(Trimmed(text.substr(0, end)));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return lines;
}

// A number of 1 to 3 decimal digits, at most `most`, ending at a blank or
// the end of `text`, which moves past it and the blanks after it.
std::optional<unsigned> TakeNumber(std::string_view& text, unsigned most) {
    unsigned value = 0;
    // Four characters are enough to see a fourth digit and refuse it: "0255" is read to its end
    // and fails the length test, although its value would do.
    const char* end = text.data() + std::min<std::size_t>(text.size(), 4);
    const auto [past, error] = std::from_chars(text.data(), end, value);
    // The comparison with the end comes first, because *past may not be read there. "12a" stops at
    // the "a" and is refused.
    const bool ended = past == text.data() + text.size() || IsBlank(*past);
    if (error != std::errc() || past - text.data() > 3 || value > most || !ended) {
        return std::nullopt;
    }
    // `text` moves only on success. From "255  0 Black" the number 255 is taken and "0 Black" is
    // left. The blanks must go too, as from_chars does not skip them for the next number.
    text.remove_prefix(static_cast<std::size_t>(past - text.data()));
    text = Trimmed(text);
    return value;
}

std::optional<std::uint8_t> TakeComponent(std::string_view& text) {
    const std::optional<unsigned> value = TakeNumber(text, 255);
    if (!value) return std::nullopt;
    return static_cast<std::uint8_t>(*value);
}

// Red, green and blue at the start of `text`; whatever follows is left in it.
std::optional<Rgb> TakeColour(std::string_view& text) {
    // The order matters, since each call takes the next number from the same view. After a failure
    // the later calls are skipped.
    const std::optional<std::uint8_t> red = TakeComponent(text);
    const std::optional<std::uint8_t> green = red ? TakeComponent(text) : std::nullopt;
    const std::optional<std::uint8_t> blue = green ? TakeComponent(text) : std::nullopt;
    if (!blue) return std::nullopt;
    return Rgb{*red, *green, *blue};
}

std::string LineFault(std::string_view kind, std::size_t lineNumber, std::string_view what) {
    return std::string(kind) + ", line " + std::to_string(lineNumber) + ": " + std::string(what);
}

constexpr std::string_view kNotAColour = "not a colour (three numbers from 0 to 255)";

std::variant<Palette, std::string> ReadGimp(const std::vector<std::string_view>& lines) {
    constexpr std::string_view kKind = "GIMP palette";
    Palette colours;
    for (std::size_t n = 1; n < lines.size(); ++n) {
        std::string_view line = lines[n];
        if (line.empty() || line.starts_with('#') || line.starts_with("Name:") || line.starts_with("Columns:")) {
            continue;
        }
        const std::optional<Rgb> colour = TakeColour(line);  // a name may follow
        if (!colour) {
            return LineFault(kKind, n + 1, kNotAColour);
        }
        // Tested once a line has proved to be a colour, so comments and blank lines after the
        // 256th colour are still accepted.
        if (colours.size() == kMostColours) {
            return LineFault(kKind, n + 1, "more than 256 colours");
        }
        colours.push_back(*colour);
    }
    if (colours.empty()) {
        return std::string(kKind) + ": no colours";
    }
    return colours;
}

std::variant<Palette, std::string> ReadJasc(const std::vector<std::string_view>& lines) {
    constexpr std::string_view kKind = "JASC-PAL file";
    if (lines.size() < 2 || lines[1] != kJascVersion) {
        return LineFault(kKind, 2, "not version 0100");
    }
    std::string_view countText = lines.size() > 2 ? lines[2] : std::string_view();
    // A malformed count becomes 0, so it falls under the same message as a count of zero. Text
    // after the number, as in "16 x", is refused as well.
    const unsigned count = TakeNumber(countText, kMostColours).value_or(0);
    if (count == 0 || !countText.empty()) {
        return LineFault(kKind, 3, "not a count of 1 to 256 colours");
    }
    Palette colours;
    for (std::size_t n = 3; n < 3 + count; ++n) {
        if (n >= lines.size()) {
            return LineFault(kKind, n + 1, "the file ends before its " + std::to_string(count) + " colours");
        }
        std::string_view line = lines[n];
        const std::optional<Rgb> colour = TakeColour(line);
        // Unlike a GIMP line, a colour here may have nothing after its three numbers.
        if (!colour || !line.empty()) {
            return LineFault(kKind, n + 1, kNotAColour);
        }
        colours.push_back(*colour);
    }
    // Blank lines after the last colour are accepted; other text there is a fault.
    for (std::size_t n = 3 + count; n < lines.size(); ++n) {
        if (!lines[n].empty()) {
            return LineFault(kKind, n + 1, "more colours than its count");
        }
    }
    return colours;
}

}  // namespace

bool IsTextPalette(ByteView file) {
    // The signatures, with a byte order mark before them, take at most 15 bytes, so the start of
    // the file decides and a large picture is not split into lines.
    const std::vector<std::string_view> first = LinesOf(file.first(std::min<std::size_t>(file.size(), 64)));
    return !first.empty() && (first[0] == kGimpFirstLine || first[0] == kJascFirstLine);
}

std::variant<Palette, std::string> ReadTextPalette(ByteView file) {
    // Tested before the split, so that a huge file does not build a huge list of lines. Exactly 1
    // MiB is still accepted.
    if (file.size() > kMostTextPaletteBytes) {
        return std::string("more than 1 MiB: not a palette");
    }
    const std::vector<std::string_view> lines = LinesOf(file);
    if (!lines.empty() && lines[0] == kGimpFirstLine) {
        return ReadGimp(lines);
    }
    if (!lines.empty() && lines[0] == kJascFirstLine) {
        return ReadJasc(lines);
    }
    return std::string("not a GIMP palette or JASC-PAL file");
}

}  // namespace bmpconv::cli
