// The shared contract of both converters: the types every step passes around,
// the profile a program hands to the run, and the seam through which the run
// reaches the platform (dialogs, files, end of process).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/buffer.h"

namespace bmpconv {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// The loaded source file and the values its header gives.
struct SourceImage {
    ByteBuffer fileBytes;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t pixelDataOffset = 0;
};

// width x height palette indexes, row 0 at the top.
using WorkBuffer = ByteBuffer;

// A destination buffer and how many of its front bytes the conversion produced.
struct ConvertedData {
    ByteBuffer buffer;
    std::size_t length = 0;

    [[nodiscard]] ByteView Produced() const { return ByteView(buffer).first(length); }
};

// The outcome of a check: the fault's message text, or nothing when it passed.
using Fault = std::optional<std::string_view>;

// How the platform spells paths: the folder separator, and the characters
// that make a proposed file name unusable (besides control characters).
struct PathConvention {
    char folderSeparator;
    std::string_view forbiddenNameCharacters;
};

inline constexpr PathConvention kWindowsPaths{'\\', "\"*/:<>?\\|"};
inline constexpr PathConvention kPosixPaths{'/', "/"};

// ---------------------------------------------------------------------------
// The seam. A platform layer implements it once; the run uses nothing else.

// A source file opened for reading. Closed when destroyed.
class SourceFile {
public:
    virtual ~SourceFile() = default;
    // The file's length in bytes, at full width (never cut to 32 bits).
    [[nodiscard]] virtual std::uint64_t Length() = 0;
    // Fills the whole of `destination`; false when fewer bytes arrive.
    [[nodiscard]] virtual bool ReadExactly(std::span<std::uint8_t> destination) = 0;
};

// An output file created (or replaced, or emptied) for writing. Closed when
// destroyed.
class OutputFile {
public:
    virtual ~OutputFile() = default;
    // Writes all of `bytes`; false when the write fails or falls short.
    [[nodiscard]] virtual bool WriteAll(ByteView bytes) = 0;
    // Closes the file and deletes it from disk.
    virtual void CloseAndRemove() = 0;
};

class Platform {
public:
    virtual ~Platform() = default;

    // The four modal dialogs. Cancelling gives empty text.
    virtual void ShowMessage(std::string_view title, std::string_view text) = 0;
    virtual std::string AskOpenFile(std::string_view title, std::string_view defaultFile,
                                    std::string_view pattern, int patternPosition) = 0;
    virtual std::string AskSaveFile(std::string_view title, std::string_view defaultFile,
                                    std::string_view pattern, int patternPosition) = 0;
    virtual std::string AskText(std::string_view title, std::string_view prompt,
                                std::string_view defaultText) = 0;

    // File steps. Null when the path cannot be opened or created.
    virtual std::unique_ptr<SourceFile> OpenSourceFile(std::string_view path) = 0;
    virtual std::unique_ptr<OutputFile> CreateOutputFile(std::string_view path) = 0;

    [[nodiscard]] virtual PathConvention Paths() const = 0;

    // Releases what the platform holds and ends the process with exit code 0.
    [[noreturn]] virtual void EndRun() = 0;
};

// ---------------------------------------------------------------------------
// What a program hands to the run.

// The program's size rule.
using SizeRule = Fault (*)(std::int32_t width, std::int32_t height);
// A question asked before the work buffer is made; its answer goes to the conversion.
using SettingQuestion = int (*)(Platform& platform);
// The conversion into the destination buffer; nothing when that buffer cannot be made.
using Conversion = std::optional<ConvertedData> (*)(ByteView workBuffer, std::int32_t width,
                                                     std::int32_t height, int setting);

struct ConverterProfile {
    std::string_view greetingText;
    std::string_view noSourceTitle;
    std::string_view workBufferTitle;
    std::string_view destinationBufferTitle;
    std::string_view paletteQuestionTitle;
    SizeRule sizeRule = nullptr;
    SettingQuestion questionBeforeWorkBuffer = nullptr;  // null: nothing is asked
    Conversion convert = nullptr;
    std::string_view dataSaveTitle;
    std::string_view dataNameEnding;
};

// One whole conversion, from the greeting to the last message. Returns where
// the process would end, so that tests can drive complete runs in-process.
void ConvertOneFile(const ConverterProfile& profile, Platform& platform);

// ConvertOneFile followed by the end of the process (exit code 0).
[[noreturn]] void RunConversion(const ConverterProfile& profile, Platform& platform);

}  // namespace bmpconv
