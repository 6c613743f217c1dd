/*
 * Carries out the converter's requests for dialogs, messages and files with ANSI Win32 calls. Both
 * file dialogs go through AskFile, which returns an empty string when nothing was chosen. Opened
 * files are handed out as objects that own their handle through Handle, and both reading and
 * writing run through TransferAll, so a short transfer is reported as a failure. Dialogs and
 * message boxes take their owner window from DialogOwner.
 */
#include "platform/win32/win32_platform.h"

#include "platform/win32/win32_common.h"  // windows.h first: commdlg.h builds on it

#include <commdlg.h>

#include <algorithm>
#include <vector>

#include "core/paths.h"

namespace bmpconv::win32 {

namespace {

// The path buffer of the file dialogs, terminating NUL included.
constexpr DWORD kPathBufferLength = 10000;

// "description|pattern|..." as the filter list of the common dialogs: each
// "|" a NUL, the list ending in two NULs.
std::string FilterList(std::string_view pattern) {
    std::string list(pattern);
    for (char& c : list) {
        if (c == '|') {
            c = '\0';
        }
    }
    // For example, "Bitmap|*.bmp" becomes "Bitmap", NUL, "*.bmp", NUL, NUL. Without the second NUL
    // the dialog would read on past the list.
    list.append(2, '\0');
    return list;
}

std::string AskFile(bool save, std::string_view title, std::string_view defaultFile,
                    std::string_view pattern, int patternPosition) {
    // The dialog keeps plain pointers into caption, filters, parts and path, so all four must live
    // until it returns.
    const std::string caption(title);
    const std::string filters = FilterList(pattern);
    const DefaultFileParts parts = SplitDefaultFile(defaultFile, kWindowsPaths);
    std::vector<char> path(kPathBufferLength, '\0');
    // Copies at most 9999 characters; the zero-filled buffer supplies the terminating NUL.
    parts.proposedName.copy(path.data(), std::min<std::size_t>(parts.proposedName.size(), kPathBufferLength - 1));

    OPENFILENAMEA dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = DialogOwner();
    dialog.lpstrFilter = filters.c_str();
    // The dialog counts filters from 1, so position 0 selects the first pair of the list.
    dialog.nFilterIndex = static_cast<DWORD>(patternPosition) + 1;
    dialog.lpstrFile = path.data();
    dialog.nMaxFile = kPathBufferLength;
    // Null leaves the choice of the starting folder to the dialog.
    dialog.lpstrInitialDir = parts.initialFolder.empty() ? nullptr : parts.initialFolder.c_str();
    dialog.lpstrTitle = caption.c_str();
    dialog.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
    const BOOL chosen = save ? GetSaveFileNameA(&dialog) : GetOpenFileNameA(&dialog);
    // Cancelling and a dialog error both give the empty string.
    return chosen ? std::string(path.data()) : std::string();
}

// A file handle, closed when the owner goes.
class Handle {
public:
    // Takes ownership: the caller must not close the handle afterwards.
    explicit Handle(HANDLE handle) : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { Close(); }

    [[nodiscard]] HANDLE get() const { return handle_; }
    [[nodiscard]] bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    // May be called repeatedly: the handle is reset after closing, so the destructor does not
    // close it twice.
    void Close() {
        if (valid()) {
            CloseHandle(handle_);
            handle_ = INVALID_HANDLE_VALUE;
        }
    }

private:
    HANDLE handle_;
};

// Moves `size` bytes in pieces that a DWORD count can hold. `transfer`
// moves one piece at offset `done` and reports how many bytes it moved; a
// failed call or a piece of 0 bytes ends the transfer as a failure.
template <typename Transfer>
bool TransferAll(std::size_t size, Transfer transfer) {
    std::size_t done = 0;
    while (done < size) {
        DWORD moved = 0;
        // 5 GiB, for example, goes in two pieces of 2147483647 bytes and one of 1073741826. A size
        // of 0 never calls `transfer` and succeeds.
        const auto wanted = static_cast<DWORD>(std::min<std::size_t>(size - done, 0x7FFFFFFF));
        if (!transfer(done, wanted, moved) || moved == 0) {
            return false;
        }
        done += moved;
    }
    return true;
}

class Win32SourceFile final : public SourceFile {
public:
    explicit Win32SourceFile(HANDLE handle) : handle_(handle) {}

    std::uint64_t Length() override {
        DWORD high = 0;
        const DWORD low = GetFileSize(handle_.get(), &high);
        // The low half of a real size can equal INVALID_FILE_SIZE, as in a file of 0x1FFFFFFFF
        // bytes, so only the error code tells failure apart.
        if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) {
            return ~std::uint64_t{0};  // unknown: refused like an oversized file
        }
        return (static_cast<std::uint64_t>(high) << 32) | low;
    }

    // Continues from the file position the previous read left; `done` only places the bytes in the
    // destination. At the end of the file ReadFile succeeds with 0 bytes, which TransferAll turns
    // into false.
    bool ReadExactly(std::span<std::uint8_t> destination) override {
        return TransferAll(destination.size(), [&](std::size_t done, DWORD wanted, DWORD& got) {
            return ReadFile(handle_.get(), destination.data() + done, wanted, &got, nullptr);
        });
    }

private:
    Handle handle_;
};

// The file stays on disk when this object is destroyed; only CloseAndRemove deletes it.
class Win32OutputFile final : public OutputFile {
public:
    Win32OutputFile(HANDLE handle, std::string path, bool removable)
        : handle_(handle), path_(std::move(path)), removable_(removable) {}

    bool WriteAll(ByteView bytes) override {
        return TransferAll(bytes.size(), [&](std::size_t done, DWORD wanted, DWORD& put) {
            return WriteFile(handle_.get(), bytes.data() + done, wanted, &put, nullptr);
        });
    }

    void CloseAndRemove() override {
        // Closed before deleting, because the handle was opened without delete sharing and would
        // block DeleteFileA.
        handle_.Close();
        if (removable_) {
            DeleteFileA(path_.c_str());
        }
    }

private:
    Handle handle_;
    std::string path_;
    bool removable_;
};

}  // namespace

HWND DialogOwner() {
    HWND foreground = GetForegroundWindow();
    // Stays 0 when there is no foreground window; that is never this process's id, so the result
    // is then null.
    DWORD process = 0;
    if (foreground != nullptr) {
        GetWindowThreadProcessId(foreground, &process);
    }
    return process == GetCurrentProcessId() ? foreground : nullptr;
}

void Win32Platform::ShowMessage(std::string_view title, std::string_view text) {
    // Copies, because a string_view need not end in the NUL that MessageBoxA relies on.
    const std::string caption(title), body(text);
    MessageBoxA(DialogOwner(), body.c_str(), caption.c_str(), MB_OK);
}

std::string Win32Platform::AskOpenFile(std::string_view title, std::string_view defaultFile,
                                       std::string_view pattern, int patternPosition) {
    return AskFile(false, title, defaultFile, pattern, patternPosition);
}

std::string Win32Platform::AskSaveFile(std::string_view title, std::string_view defaultFile,
                                       std::string_view pattern, int patternPosition) {
    return AskFile(true, title, defaultFile, pattern, patternPosition);
}

std::string Win32Platform::AskText(std::string_view title, std::string_view prompt,
                                   std::string_view defaultText) {
    return RunInputRequester(title, prompt, defaultText);
}

std::unique_ptr<SourceFile> Win32Platform::OpenSourceFile(std::string_view path) {
    if (path.empty()) {
        return nullptr;
    }
    const std::string name(path);
    // Sharing only reads keeps other programs from writing to the file while it is being
    // converted; the open fails if one already has it open for writing.
    HANDLE handle = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    // Only files on disk: not pipes, consoles or devices.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        // No Handle owns it yet, so it has to be closed here.
        CloseHandle(handle);
        return nullptr;
    }
    return std::make_unique<Win32SourceFile>(handle);
}

std::unique_ptr<OutputFile> Win32Platform::CreateOutputFile(std::string_view path) {
    if (path.empty()) {
        return nullptr;
    }
    std::string name(path);
    // CREATE_ALWAYS empties an existing file at once, before any output has been written.
    HANDLE handle = CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    // CREATE_ALWAYS is refused, for example, for an existing hidden or system file, since the
    // attributes passed here lack those flags.
    if (handle == INVALID_HANDLE_VALUE) {
        // An existing file that cannot be replaced may still be emptied,
        // keeping its attributes.
        handle = CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, TRUNCATE_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (handle == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    // A device name such as NUL can be opened for writing too, but CloseAndRemove must not try to
    // delete it.
    const bool removable = GetFileType(handle) == FILE_TYPE_DISK;
    return std::make_unique<Win32OutputFile>(handle, std::move(name), removable);
}

// Ends the process from wherever it is called, without unwinding the stack: destructors of C++
// objects still alive in callers do not run.
void Win32Platform::EndRun() { ExitProcess(0); }

}  // namespace bmpconv::win32
