/*
 * Gives the command-line program what it needs of Windows, keeping UTF-8 on its side and UTF-16 on
 * the system's, with two converters between them. A load checks the path's attributes, opens it,
 * and passes the handle to a source object that closes it when destroyed. Error texts come from
 * the thread's last error, so they are fetched before other calls can replace it.
 */
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "bmpconv/fault_text.h"
#include "bmpconv/system_files.h"
#include "bmpconv/win32_text.h"
#include "core/paths.h"

namespace bmpconv::cli {

// The first call only counts the UTF-16 units and the second fills them in. The length is passed
// explicitly, so no terminator is counted; an empty text returns early because the system call
// refuses a length of zero.
std::wstring Wide(std::string_view utf8) {
    if (utf8.empty()) {
        return {};
    }
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(length, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    return wide;
}

std::string Utf8(std::wstring_view wide) {
    if (wide.empty()) {
        return {};
    }
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(std::max(length, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length, nullptr,
                        nullptr);
    return utf8;
}

namespace {

class OpenedSource final : public SourceFile {
public:
    OpenedSource(HANDLE handle, std::uint64_t length) : handle_(handle), length_(length) {}
    // The object owns the handle, and a copy would close it a second time.
    OpenedSource(const OpenedSource&) = delete;
    OpenedSource& operator=(const OpenedSource&) = delete;
    ~OpenedSource() override { CloseHandle(handle_); }
    std::uint64_t Length() override { return length_; }
    bool ReadExactly(std::span<std::uint8_t> destination) override {
        constexpr std::size_t kPiece = std::size_t{1} << 30;  // what a DWORD count holds
        for (std::size_t done = 0; done < destination.size();) {
            DWORD got = 0;
            const auto want = static_cast<DWORD>(std::min(kPiece, destination.size() - done));
            // A read that succeeds with no bytes means the end of the file; without that test a
            // file shorter than asked for would loop for ever.
            if (!ReadFile(handle_, destination.data() + done, want, &got, nullptr) || got == 0) {
                return false;
            }
            done += got;
        }
        return true;
    }

private:
    HANDLE handle_;
    std::uint64_t length_;
};

// Kept at file level because an atexit handler takes no arguments.
UINT originalOutputPage = 0;

void RestoreOutputPage() { SetConsoleOutputCP(originalOutputPage); }

}  // namespace

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    int count = 0;
    // Taken from the UTF-16 command line, since argv holds the process's code page and may have
    // lost characters; argv serves only if the split fails.
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        return {argv, argv + argc};
    }
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) {
        arguments.push_back(Utf8(wide[i]));
    }
    LocalFree(wide);
    return arguments;
}

void UseUtf8Console() {
    originalOutputPage = GetConsoleOutputCP();
    // Page 0 means that there is no console to ask. The setting outlives the process, so the old
    // page is restored at exit, but only if it was changed.
    if (originalOutputPage != 0 && originalOutputPage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
        std::atexit(RestoreOutputPage);
    }
}

std::string SystemErrorText() {
    const DWORD error = GetLastError();
    LPWSTR text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
        0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    // An error the system has no text for becomes "error" and its number. The words are copied
    // before the system's buffer is freed.
    std::wstring words = length > 0 ? std::wstring(text, length) : L"error " + std::to_wstring(error);
    LocalFree(text);
    // System messages usually end in a period and a line break: "Access is denied.\r\n" becomes
    // "Access is denied".
    while (!words.empty() && (words.back() == L'\r' || words.back() == L'\n' || words.back() == L' ' ||
                              words.back() == L'.')) {
        words.pop_back();
    }
    return Utf8(words);
}

LoadedSource LoadSource(std::string_view path) {
    const std::wstring name = Wide(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set and would pass for a directory, so it is ruled out
    // first; the open below then reports the real error. Directories are caught here because
    // opening one this way fails with a misleading access error.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return {{}, std::generic_category().message(EISDIR)};
    }
    // The dialog programs' own open: GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING.
    const HANDLE handle =
        CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return {{}, SystemErrorText()};
    }
    LARGE_INTEGER size{};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size)) {
        // No source object owns the handle yet, so it is closed by hand.
        CloseHandle(handle);
        return {{}, "not a regular file"};
    }
    const auto length = static_cast<std::uint64_t>(size.QuadPart);
    // Reset so that only an error raised while loading is reported; a file that merely ends early
    // leaves it at success, and an empty text is passed on.
    SetLastError(ERROR_SUCCESS);
    LoadedSource loaded{LoadOpenedSource(std::make_unique<OpenedSource>(handle, length)), {}};
    if (loaded.load.outcome == LoadOutcome::FileError) {
        loaded.reason = FileErrorReason(length, GetLastError() != ERROR_SUCCESS ? SystemErrorText() : std::string());
    }
    return loaded;
}

std::size_t FreeFileHandles() { return SIZE_MAX; }  // no limit that a batch could reach

void KeepFreedMemoryForReuse() {}  // the system's heap keeps freed blocks on its own

// For comparing names, not for showing them. This upper-casing keeps the number of UTF-16 units,
// so it can be done in place.
std::string FoldedCase(std::string_view name) {
    std::wstring wide = Wide(name);
    // The invariant upper case, as NTFS compares names.
    LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(), static_cast<int>(wide.size()), wide.data(),
                  static_cast<int>(wide.size()), nullptr, nullptr, 0);
    return Utf8(wide);
}

std::string BaseNameOf(std::string_view path) {
    // The dialogs give backslashes only; a command line may hold either.
    std::string backslashed(path);
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    // "Z:Logo.bmp" is Logo.bmp in drive Z's current folder.
    const bool driveRelative = backslashed.size() >= 2 && backslashed[1] == ':' &&
                               ((backslashed[0] >= 'A' && backslashed[0] <= 'Z') ||
                                (backslashed[0] >= 'a' && backslashed[0] <= 'z'));
    // The test also holds for "C:\Pics\Logo.bmp", where dropping the drive leaves the last part of
    // the path unchanged.
    return TakeBaseName(driveRelative ? backslashed.substr(2) : backslashed, kWindowsPaths);
}

}  // namespace bmpconv::cli
