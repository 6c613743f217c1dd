// The web platform layer: the run compiled to WebAssembly and driven from a
// page. The dialogs are modal HTML dialogs drawn by the page's script
// (site/dialogs.js); a dialog call waits for the user through Asyncify, so
// the run stays one straight sequence of calls. The source file is the file
// the user picked in the open dialog, read by the browser; an output file
// is a download that the browser is handed once all its bytes are written.
// Texts cross the seam as UTF-8.
#pragma once

#include "core/converter.h"

namespace bmpconv::web {

// A save name is a download name, not a path: there are no folders, and the
// names are refused that a browser would rewrite (the characters Windows
// forbids in file names, which browsers replace in downloads on every system).
inline constexpr PathConvention kWebPaths{'/', "\"*/:<>?\\|"};

// The longest answer a dialog gives, as on every platform; a longer file
// name makes the file dialog fail (empty text).
inline constexpr std::size_t kLongestAnswer = 9999;

class WebPlatform final : public Platform {
public:
    void ShowMessage(std::string_view title, std::string_view text) override;
    std::string AskOpenFile(std::string_view title, std::string_view defaultFile,
                            std::string_view pattern, int patternPosition) override;
    std::string AskSaveFile(std::string_view title, std::string_view defaultFile,
                            std::string_view pattern, int patternPosition) override;
    std::string AskText(std::string_view title, std::string_view prompt,
                        std::string_view defaultText) override;

    // The picked file, when `path` is the name the open dialog gave and the
    // browser can still read it.
    std::unique_ptr<SourceFile> OpenSourceFile(std::string_view path) override;
    // A download under the name `path`; always made.
    std::unique_ptr<OutputFile> CreateOutputFile(std::string_view path) override;

    [[nodiscard]] PathConvention Paths() const override { return kWebPaths; }

    // Tells the page that the run ended and waits for ever: the page then
    // offers a new run (a fresh page), as starting the program again does.
    [[noreturn]] void EndRun() override;
};

}  // namespace bmpconv::web
