/*
 * Connects the program's platform calls to the terminal dialogs and the POSIX file functions. The
 * dialogs share one screen, which is opened on demand before each of them and closed in EndRun. If
 * it cannot be opened, a message is dropped and a question is answered with an empty string.
 */
#include "platform/terminal/terminal_platform.h"

#include <cstdlib>

#include "platform/posix/posix_files.h"

namespace bmpconv::terminal {

void TerminalPlatform::ShowMessage(std::string_view title, std::string_view text) {
    // Asked before every dialog, so no caller has to open the screen first.
    if (screen_.Open()) {
        RunMessageBox(screen_, title, text);
    }
}

std::string TerminalPlatform::AskOpenFile(std::string_view title, std::string_view defaultFile,
                                          std::string_view pattern, int patternPosition) {
    return screen_.Open() ? RunFileDialog(screen_, title, defaultFile, pattern, patternPosition)
                          : std::string();
}

std::string TerminalPlatform::AskSaveFile(std::string_view title, std::string_view defaultFile,
                                          std::string_view pattern, int patternPosition) {
    // Neither dialog requires the file to exist, and the save dialog never
    // asks before a file is replaced: the two behave alike here.
    return AskOpenFile(title, defaultFile, pattern, patternPosition);
}

std::string TerminalPlatform::AskText(std::string_view title, std::string_view prompt,
                                      std::string_view defaultText) {
    return screen_.Open() ? RunTextDialog(screen_, title, prompt, defaultText) : std::string();
}

std::unique_ptr<SourceFile> TerminalPlatform::OpenSourceFile(std::string_view path) {
    return posix::OpenSourceFile(path);
}

std::unique_ptr<OutputFile> TerminalPlatform::CreateOutputFile(std::string_view path) {
    return posix::CreateOutputFile(path);
}

void TerminalPlatform::EndRun() {
    // std::exit does not destroy main's local platform object, so the screen has to be closed by
    // hand before it.
    screen_.Close();
    std::exit(0);
}

}  // namespace bmpconv::terminal
