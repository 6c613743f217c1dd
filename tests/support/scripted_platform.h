// A platform for whole runs in-process: every dialog call is recorded and
// answered from a script, and files live in memory (or, on request, on disk
// through the real POSIX file steps).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/converter.h"

namespace bmpconv::testing {

enum class DialogKind { Message, OpenFile, SaveFile, Text };

struct DialogCall {
    DialogKind kind;
    std::string title;
    std::string text;  // message text, or the question's prompt
    std::string defaultValue;
    std::string pattern;
    int patternPosition = 0;
};

// Thrown when a question comes and the script has no answer left, so that a
// run that would ask forever fails the test instead.
struct ScriptExhausted : std::runtime_error {
    ScriptExhausted() : std::runtime_error("the script has no answer left") {}
};

// Thrown by EndRun, so that RunConversion itself can be driven too.
struct RunEnded {};

class ScriptedPlatform final : public Platform {
public:
    // --- the script -----------------------------------------------------
    std::deque<std::string> answers;  // for file dialogs and questions, in order; then ScriptExhausted
    bool realFiles = false;                          // use the POSIX file steps
    PathConvention paths = kPosixPaths;

    // --- the in-memory file system -------------------------------------
    std::map<std::string, Bytes> files;
    std::set<std::string> uncreatable;                // CreateOutputFile fails for these
    std::set<std::string> failingWrites;              // WriteAll fails for these
    std::optional<std::uint64_t> reportedSourceLength; // Length() lies about the size
    bool shortSourceRead = false;                     // ReadExactly falls short

    // --- what happened ---------------------------------------------------
    std::vector<DialogCall> calls;
    std::vector<std::string> createdOutputs;
    int openSourceFiles = 0;  // source files currently open

    void ShowMessage(std::string_view title, std::string_view text) override;
    std::string AskOpenFile(std::string_view title, std::string_view defaultFile,
                            std::string_view pattern, int patternPosition) override;
    std::string AskSaveFile(std::string_view title, std::string_view defaultFile,
                            std::string_view pattern, int patternPosition) override;
    std::string AskText(std::string_view title, std::string_view prompt,
                        std::string_view defaultText) override;
    std::unique_ptr<SourceFile> OpenSourceFile(std::string_view path) override;
    std::unique_ptr<OutputFile> CreateOutputFile(std::string_view path) override;
    [[nodiscard]] PathConvention Paths() const override { return paths; }
    [[noreturn]] void EndRun() override;

    // The messages shown, as (title, text) pairs.
    [[nodiscard]] std::vector<std::pair<std::string, std::string>> Messages() const;
    // The last call, which for a finished run is its closing message.
    [[nodiscard]] const DialogCall& LastCall() const;
    [[nodiscard]] std::size_t CountOf(DialogKind kind) const;

private:
    std::string NextAnswer();
};

}  // namespace bmpconv::testing
