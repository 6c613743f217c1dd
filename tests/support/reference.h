// What a run must produce, worked out independently of the product code:
// byte by byte from the file layouts, and dialog by dialog from the rules of
// the run, rather than by the loops and tables the product has. It calls no
// product function and reads none of its constants: its texts are its own.
// The fuzz target checks every run it sees against it, and the tests check
// every fast path against it.
//
// Each program is one row of rules; nothing here asks which program it is.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/converter.h"
#include "tests/support/scripted_platform.h"

namespace bmpconv::reference {

// The programs, in the order of their rows.
enum class Program { Planes, Tiles };
inline constexpr std::array kPrograms = {Program::Planes, Program::Tiles};

inline std::uint32_t Field(const Bytes& file, std::uint64_t offset, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) {
        const std::uint64_t at = offset + static_cast<std::uint64_t>(i);
        value = (value << 8) | (at < file.size() ? file[at] : 0U);
    }
    return value;
}

// ---------------------------------------------------------------------------
// The data files, from their layouts. `topDown` holds width x height palette
// indexes, row 0 at the top.

// Output byte n of the planar file: plane n / plane size, then its row and
// its group of eight pixels, bit 7 the leftmost.
inline Bytes Planes(const Bytes& topDown, std::int64_t w, std::int64_t h, int planes) {
    if (w <= 0 || h <= 0) return {};
    const std::int64_t rowBytes = w / 8, planeBytes = h * rowBytes;
    Bytes out(static_cast<std::size_t>(planeBytes * planes));
    for (std::int64_t n = 0; n < static_cast<std::int64_t>(out.size()); ++n) {
        const std::int64_t plane = n / planeBytes, y = n % planeBytes / rowBytes, group = n % rowBytes;
        std::uint8_t byte = 0;
        for (int bit = 7; bit >= 0; --bit) {
            const std::uint8_t index = topDown[static_cast<std::size_t>(y * w + group * 8 + (7 - bit))];
            if ((index >> plane) & 1) byte = static_cast<std::uint8_t>(byte | (1 << bit));
        }
        out[static_cast<std::size_t>(n)] = byte;
    }
    return out;
}

// Output byte n of the tile file: tile n / 256, and byte n % 256 of it, which
// is row k / 16 and column k % 16 of the tile.
inline Bytes Tiles(const Bytes& topDown, std::int64_t w, std::int64_t h, int /*setting*/ = 0) {
    if (w <= 0 || h <= 0) return {};
    Bytes out(static_cast<std::size_t>(w * h));
    const std::int64_t across = w / 16;
    for (std::int64_t n = 0; n < w * h; ++n) {
        const std::int64_t t = n / 256, k = n % 256;
        out[static_cast<std::size_t>(n)] =
            topDown[static_cast<std::size_t>((t / across * 16 + k / 16) * w + t % across * 16 + k % 16)];
    }
    return out;
}

inline Bytes Palette(const Bytes& file, bool twelveBit) {
    // The table follows the info header: 14 + biSize for a header longer
    // than 40 bytes, else 54.
    const std::uint64_t headerSize = Field(file, 14, 4);
    const std::uint64_t table = headerSize > 40 ? 14 + headerSize : 54;
    Bytes out;
    for (std::uint64_t i = 0; i < 256; ++i) {
        const std::uint64_t at = table + 4 * i;
        const std::uint32_t b = Field(file, at, 1), g = Field(file, at + 1, 1), r = Field(file, at + 2, 1);
        if (twelveBit) {
            out.push_back(static_cast<std::uint8_t>(r / 16));
            out.push_back(static_cast<std::uint8_t>(g / 16 * 16 + b / 16));
        } else {
            out.insert(out.end(), {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)});
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// The answer rules.

// The value of a plane-count answer: spaces (only spaces) skipped, one sign,
// the digits that follow; 0 without digits.
inline int PlaneAnswerValue(std::string_view answer) {
    std::size_t i = answer.find_first_not_of(' ');
    if (i == std::string_view::npos) return 0;
    int sign = 1;
    if (answer[i] == '+' || answer[i] == '-') sign = answer[i++] == '-' ? -1 : 1;
    long long value = 0;
    while (i < answer.size() && answer[i] >= '0' && answer[i] <= '9' && value < 100000) {
        value = value * 10 + (answer[i++] - '0');
    }
    return static_cast<int>(sign * value);
}

// The plane count an answer gives; nothing when the question comes again.
inline std::optional<int> AcceptedPlaneCount(std::string_view answer) {
    const int value = PlaneAnswerValue(answer);
    if (value < 1 || value > 8) return std::nullopt;
    return value;
}

// Only the two bytes "12" give the 12-bit palette.
inline bool PaletteAnswerIsTwelve(std::string_view answer) { return answer == "12"; }

// ---------------------------------------------------------------------------
// Path rules: how a platform spells paths.

struct PathRules {
    char separator;
    std::string_view forbidden;  // besides the bytes below 0x20
};
inline constexpr PathRules kPosixRules{'/', "/"};
inline constexpr PathRules kWindowsRules{'\\', "\\/:*?\"<>|"};

// The name after the last separator (a leading double quote dropped first),
// up to its first double quote or dot.
inline std::string BaseName(std::string_view path, const PathRules& rules) {
    std::string name;
    bool cut = false;
    for (std::size_t i = !path.empty() && path[0] == '"' ? 1 : 0; i < path.size(); ++i) {
        if (path[i] == rules.separator) {
            name.clear();
            cut = false;
        } else if (path[i] == '"' || path[i] == '.') {
            cut = true;
        } else if (!cut) {
            name += path[i];
        }
    }
    return name;
}

// What a file dialog makes of its default file: the folder before the last
// separator, and the name after it unless that is empty or holds a byte
// below 0x20 or a forbidden one.
struct DialogStart {
    std::string folder, name;
};
inline DialogStart StartOfDialog(std::string_view defaultFile, const PathRules& rules) {
    DialogStart start;
    std::string_view name = defaultFile;
    for (std::size_t i = defaultFile.size(); i-- > 0;) {
        if (defaultFile[i] == rules.separator) {
            start.folder = std::string(defaultFile.substr(0, i));
            name = defaultFile.substr(i + 1);
            break;
        }
    }
    bool usable = !name.empty();
    for (const char c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || rules.forbidden.find(c) != std::string_view::npos) usable = false;
    }
    if (usable) start.name = std::string(name);
    return start;
}

// ---------------------------------------------------------------------------
// The programs.

// A question asked before the work buffer is made, repeated until accepted.
struct SettingQuestion {
    std::string_view title, prompt, defaultText;
    std::optional<int> (*accepted)(std::string_view answer);  // the setting, or ask again
};

inline constexpr SettingQuestion kPlaneCountQuestion{
    "BMP to raw planar conversion", "Enter number of bitplanes required (1 to 8)", "8", AcceptedPlaneCount};

struct ProgramRules {
    std::string_view name;
    std::string_view greeting;
    std::string_view noSourceTitle, workBufferTitle, destinationBufferTitle, paletteQuestionTitle;
    bool (*fitsSize)(std::int64_t width, std::int64_t height);
    std::string_view sizeFault;
    const SettingQuestion* question;  // null: nothing is asked before the work buffer
    Bytes (*dataFile)(const Bytes& topDown, std::int64_t width, std::int64_t height, int setting);
    std::string_view dataSaveTitle, dataNameEnding;
};

inline const ProgramRules& Rules(Program program) {
    static const ProgramRules rows[] = {
        {"planeconv", "This util generates raw planar format bitplanes from a 256 colour Windows .BMP File\r",
         "BMP to Charset converter", "BMP to Charset Converter", "BMP to Charset Converter",
         "BMP to raw planar conversion", [](std::int64_t w, std::int64_t) { return w % 8 == 0; },
         "Error! Image width must be multiples of 8 pixels!\r", &kPlaneCountQuestion, Planes,
         "Save Bitplane Data As..", "_bitplanes.bin"},
        {"tileconv", "Converts 256 Colour Windows .BMP File to linear sequence of 16x16 pixel tiles\r",
         "BMP converter", "BMP Converter", "BMP converter", "BMP converter",
         [](std::int64_t w, std::int64_t h) { return w % 16 == 0 && h % 16 == 0; },
         "Error! Image cannot be divided evenly into 16x16 blocks\r", nullptr, Tiles, "Save Tile Data As..",
         "_tiles.bin"},
    };
    static_assert(std::size(rows) == kPrograms.size());
    return rows[static_cast<std::size_t>(program)];
}

// ---------------------------------------------------------------------------
// Messages.

enum class Message {
    Greeting, FileError, NoSource, NotBmp, Not256Colours, Compressed, PixelDataPastEnd, SizeRule,
    NoWorkBuffer, NoDestinationBuffer, CannotCreateFile, CannotWriteFile, Done
};

struct Shown {
    std::string_view title, text;
};

inline Shown Show(const ProgramRules& rules, Message message) {
    constexpr std::string_view utils = "Quindle's Utils..", converter = "BMP converter",
                               sprite = "BMP sprite converter";
    switch (message) {
        case Message::Greeting: return {utils, rules.greeting};
        case Message::FileError: return {converter, "File error\r"};
        case Message::NoSource: return {rules.noSourceTitle, "No Source File Selected\r"};
        case Message::NotBmp: return {sprite, "Error! Not a .BMP format file\r"};
        case Message::Not256Colours: return {sprite, "Error! Must be 256 colour pic!\r"};
        case Message::Compressed: return {sprite, "Error! Pic must have no compression!\r"};
        case Message::PixelDataPastEnd: return {sprite, "Error! Pixel data runs past the end of the file!\r"};
        case Message::SizeRule: return {sprite, rules.sizeFault};
        case Message::NoWorkBuffer: return {rules.workBufferTitle, "Cant create work buffer!\r"};
        case Message::NoDestinationBuffer: return {rules.destinationBufferTitle, "Cant create destination buffer!\r"};
        case Message::CannotCreateFile: return {converter, "Can't create file\r"};
        case Message::CannotWriteFile: return {converter, "Can't write file\r"};
        case Message::Done: return {utils, "Done!\r"};
    }
    return {};
}

// ---------------------------------------------------------------------------
// The source file: the fault it gives before any question, or its top-down
// pixels. Faults that come after the question before the work buffer are
// left to the run below.

struct Expected {
    std::optional<Message> fault;  // a fault of the checks before the question
    bool workBufferFails = false;
    Bytes topDown;  // when neither: the top-down pixels
    std::int64_t width = 0, height = 0;
};

inline Expected Faulting(Message fault) {
    Expected e;
    e.fault = fault;
    return e;
}

inline Expected ExpectFromFile(const ProgramRules& rules, const Bytes& file) {
    Expected e;
    if (file.empty()) return Faulting(Message::FileError);
    if (Field(file, 0, 2) != 0x4D42) return Faulting(Message::NotBmp);
    if (Field(file, 28, 2) != 8) return Faulting(Message::Not256Colours);
    if (Field(file, 30, 4) != 0) return Faulting(Message::Compressed);
    const std::int64_t w = static_cast<std::int32_t>(Field(file, 18, 4));
    const std::int64_t h = static_cast<std::int32_t>(Field(file, 22, 4));
    const std::uint64_t offset = Field(file, 10, 4);
    e.width = w;
    e.height = h;
    if (w > 0 && h > 0 && offset + static_cast<std::uint64_t>(w * h) > file.size()) {
        e.fault = Message::PixelDataPastEnd;
        return e;
    }
    if (!rules.fitsSize(w, h)) {
        e.fault = Message::SizeRule;
        return e;
    }
    if (w * h <= 0 || w * h > static_cast<std::int64_t>(file.size())) {
        e.workBufferFails = true;
        return e;
    }
    if (w > 0 && h > 0) {
        e.topDown.resize(static_cast<std::size_t>(w * h));
        for (std::int64_t n = 0; n < w * h; ++n) {  // row n / w from the top is file row h - 1 - n / w
            e.topDown[static_cast<std::size_t>(n)] = file[offset + static_cast<std::uint64_t>((h - 1 - n / w) * w + n % w)];
        }
    }
    return e;
}

// ---------------------------------------------------------------------------
// A whole run: what the user does, and every dialog and file it must give.

struct Script {
    std::string sourcePath;  // empty: the source dialog is cancelled
    bool sourceExists = true;
    bool shortRead = false;
    std::vector<std::string> settingAnswers;  // to the question before the work buffer, in order
    std::string dataPath;                     // empty: the save dialog is cancelled
    bool dataWriteFails = false;
    std::string paletteAnswer;
    std::string palettePath;
    bool paletteWriteFails = false;
};

struct ExpectedRun {
    std::vector<testing::DialogCall> calls;
    std::optional<Bytes> dataFile;     // what the data path holds at the end
    std::optional<Bytes> paletteFile;  // what the palette path holds at the end
};

inline ExpectedRun ExpectRun(const ProgramRules& rules, const PathRules& paths, const Bytes& file,
                             const Script& script) {
    using testing::DialogKind;
    constexpr std::string_view sourcePattern = "BMP files (.bmp)|*.bmp|All Files(*.*)|*.*",
                               outputPattern = "Binary (.bin)|*.bin|All files (*.*)|*.*";
    ExpectedRun run;
    const auto message = [&](Message m) {
        const Shown shown = Show(rules, m);
        run.calls.push_back({DialogKind::Message, std::string(shown.title), std::string(shown.text), {}, {}, 0});
    };
    const auto ask = [&](std::string_view title, std::string_view prompt, std::string_view defaultText) {
        run.calls.push_back({DialogKind::Text, std::string(title), std::string(prompt), std::string(defaultText), {}, 0});
    };
    // The save dialog and the file it leaves; false when the run ends there.
    const auto save = [&](std::string_view title, const std::string& proposed, const std::string& path,
                          bool writeFails, const Bytes& bytes, std::optional<Bytes>& stays) {
        run.calls.push_back({DialogKind::SaveFile, std::string(title), {}, proposed, std::string(outputPattern), 0});
        if (path.empty()) {
            message(Message::CannotCreateFile);
            return false;
        }
        if (writeFails && !bytes.empty()) {
            message(Message::CannotWriteFile);
            return false;
        }
        stays = bytes;
        return true;
    };

    message(Message::Greeting);
    run.calls.push_back({DialogKind::OpenFile, "Select a file", {}, {}, std::string(sourcePattern), 0});
    if (script.sourcePath.empty() || !script.sourceExists) {
        message(Message::NoSource);
        return run;
    }
    const Expected e = script.shortRead ? Faulting(Message::FileError) : ExpectFromFile(rules, file);
    if (e.fault) {
        message(*e.fault);
        return run;
    }
    int setting = 0;
    if (rules.question != nullptr) {
        const SettingQuestion& q = *rules.question;
        std::optional<int> accepted;
        for (const std::string& answer : script.settingAnswers) {
            ask(q.title, q.prompt, q.defaultText);
            if ((accepted = q.accepted(answer))) break;
        }
        if (!accepted) {  // asked again, with no answer left: a script ends with an accepted answer
            ask(q.title, q.prompt, q.defaultText);
            return run;
        }
        setting = *accepted;
    }
    if (e.workBufferFails) {
        message(Message::NoWorkBuffer);
        return run;
    }
    const std::string base = BaseName(script.sourcePath, paths);
    if (!save(rules.dataSaveTitle, base + std::string(rules.dataNameEnding), script.dataPath, script.dataWriteFails,
              rules.dataFile(e.topDown, e.width, e.height, setting), run.dataFile)) {
        return run;
    }
    ask(rules.paletteQuestionTitle, "12 bit ($0R,$GB..) or 24 bit ($RR,$GG,$BB..) palette", "12");
    const bool twelve = PaletteAnswerIsTwelve(script.paletteAnswer);
    if (save("Save Palette Data As..", base + (twelve ? "_12bit_palette.bin" : "_24bit_palette.bin"),
             script.palettePath, script.paletteWriteFails, Palette(file, twelve), run.paletteFile)) {
        message(Message::Done);
    }
    return run;
}

}  // namespace bmpconv::reference
