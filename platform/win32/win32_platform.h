// The Win32 platform layer: the common dialogs, a message box, the
// InputRequester window for one-line questions, and the Win32 file calls.
#pragma once

#include "core/converter.h"

namespace bmpconv::win32 {

class Win32Platform final : public Platform {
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

    [[nodiscard]] PathConvention Paths() const override { return kWindowsPaths; }

    [[noreturn]] void EndRun() override;
};

}  // namespace bmpconv::win32
