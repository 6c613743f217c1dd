// The terminal platform layer: dialogs drawn with curses on the controlling
// terminal, and the POSIX file steps.
#pragma once

#include "core/converter.h"
#include "platform/terminal/curses_ui.h"

namespace bmpconv::terminal {

// Implements the Platform interface for a terminal: the dialog calls take their texts as views and
// hand answers back as owned strings, the file calls hand back owning pointers, and one Screen
// lives as long as the object. The dialogs are free functions that borrow a Screen by reference,
// so they hold no screen of their own.
class TerminalPlatform final : public Platform {
public:
    void ShowMessage(std::string_view title, std::string_view text) override;
    std::string AskOpenFile(std::string_view title, std::string_view defaultFile,
                            std::string_view pattern, int patternPosition) override;
    std::string AskSaveFile(std::string_view title, std::string_view defaultFile,
                            std::string_view pattern, int patternPosition) override;
    std::string AskText(std::string_view title, std::string_view prompt,
                        std::string_view defaultText) override;

    std::unique_ptr<SourceFile> OpenSourceFile(std::string_view path) override;
    std::unique_ptr<OutputFile> CreateOutputFile(std::string_view path) override;

    [[nodiscard]] PathConvention Paths() const override { return kPosixPaths; }

    // An override must never come back to its caller: returning from a noreturn function is
    // undefined behaviour.
    [[noreturn]] void EndRun() override;

private:
    Screen screen_;
};

// The three kinds of dialog, on an open screen.
void RunMessageBox(Screen& screen, std::string_view title, std::string_view text);
std::string RunTextDialog(Screen& screen, std::string_view title, std::string_view prompt,
                          std::string_view defaultText);
std::string RunFileDialog(Screen& screen, std::string_view title, std::string_view defaultFile,
                          std::string_view pattern, int patternPosition);

}  // namespace bmpconv::terminal
