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
#include "core/paths.h"

namespace bmpconv::cli {

namespace {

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

HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// Moves `size` bytes in pieces that a DWORD count can hold; a failed call
// or a piece of 0 bytes ends the transfer as a failure.
template <typename Transfer>
bool TransferAll(std::size_t size, Transfer transfer) {
    constexpr std::size_t kPiece = std::size_t{1} << 30;
    for (std::size_t done = 0; done < size;) {
        DWORD moved = 0;
        if (!transfer(done, static_cast<DWORD>(std::min(kPiece, size - done)), &moved) || moved == 0) {
            return false;
        }
        done += moved;
    }
    return true;
}

class OpenedSource final : public SourceFile {
public:
    OpenedSource(HANDLE handle, std::uint64_t length) : handle_(handle), length_(length) {}
    OpenedSource(const OpenedSource&) = delete;
    OpenedSource& operator=(const OpenedSource&) = delete;
    ~OpenedSource() override { CloseHandle(handle_); }
    std::uint64_t Length() override { return length_; }
    bool ReadExactly(std::span<std::uint8_t> destination) override {
        return TransferAll(destination.size(), [&](std::size_t done, DWORD want, DWORD* got) {
            return ReadFile(handle_, destination.data() + done, want, got, nullptr) != 0;
        });
    }

private:
    HANDLE handle_;
    std::uint64_t length_;
};

std::function<void()>& StopOnInterrupt() {
    static std::function<void()> stop;
    return stop;
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
        return FALSE;
    }
    StopOnInterrupt()();
    // What a program ended by Ctrl-C ends with.
    constexpr UINT kEndedByControlC = 0xC000013AU;
    ExitProcess(kEndedByControlC);
}

UINT originalOutputPage = 0;

void RestoreOutputPage() { SetConsoleOutputCP(originalOutputPage); }

}  // namespace

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    int count = 0;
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
    std::wstring words = length > 0 ? std::wstring(text, length) : L"error " + std::to_wstring(error);
    LocalFree(text);
    while (!words.empty() && (words.back() == L'\r' || words.back() == L'\n' || words.back() == L' ' ||
                              words.back() == L'.')) {
        words.pop_back();
    }
    return Utf8(words);
}

LoadedSource LoadSource(std::string_view path) {
    const std::wstring name = Wide(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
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
        CloseHandle(handle);
        return {{}, "not a regular file"};
    }
    const auto length = static_cast<std::uint64_t>(size.QuadPart);
    SetLastError(ERROR_SUCCESS);
    LoadedSource loaded{LoadOpenedSource(std::make_unique<OpenedSource>(handle, length)), {}};
    if (loaded.load.outcome == LoadOutcome::FileError) {
        loaded.reason = FileErrorReason(length, GetLastError() != ERROR_SUCCESS ? SystemErrorText() : std::string());
    }
    return loaded;
}

bool NewFile::WriteAll(ByteView bytes) {
    return TransferAll(bytes.size(), [&](std::size_t done, DWORD want, DWORD* put) {
        return WriteFile(AsHandle(handle_), bytes.data() + done, want, put, nullptr) != 0;
    });
}

bool NewFile::Close() {
    if (handle_ == kNone) {
        return true;
    }
    const HANDLE handle = AsHandle(handle_);
    handle_ = kNone;
    return CloseHandle(handle) != 0;
}

// The folder is found by its path at each call; handle_ says whether it
// was a folder when the batch began.
SystemFolder::SystemFolder(std::string path) : path_(std::move(path)) {
    const DWORD attributes = GetFileAttributesW(Wide(path_.empty() ? "." : path_).c_str());
    handle_ = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 0 : -1;
}

SystemFolder::~SystemFolder() = default;

bool SystemFolder::Opened() const { return handle_ == 0; }

Entry SystemFolder::EntryAt(const std::string& name) const {
    const DWORD attributes = GetFileAttributesW(Wide(JoinPath(path_, name)).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Entry::Nothing : Entry::Refused;
    }
    const bool folder =
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    return folder ? Entry::Folder : Entry::File;
}

std::vector<std::string> SystemFolder::Names() const {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(Wide(JoinPath(path_, "*")).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        names.push_back(Utf8(found.cFileName));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

SystemFolder::Created SystemFolder::CreateNew(const std::string& name, NewFile& file) const {
    // CREATE_NEW: never an existing file, never through a link.
    const HANDLE handle = CreateFileW(Wide(JoinPath(path_, name)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        file.handle_ = reinterpret_cast<std::intptr_t>(handle);
        return Created::Yes;
    }
    const DWORD error = GetLastError();
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? Created::NameTaken : Created::No;
}

bool SystemFolder::CreateUnnamed(NewFile& /*file*/) const { return false; }

SystemFolder::Created SystemFolder::Link(const NewFile& /*file*/, const std::string& /*name*/) const {
    return Created::No;
}

SystemFolder::Created SystemFolder::RenameToFreeName(const std::string& from, const std::string& to) const {
    if (MoveFileExW(Wide(JoinPath(path_, from)).c_str(), Wide(JoinPath(path_, to)).c_str(), 0)) {
        return Created::Yes;
    }
    const DWORD error = GetLastError();
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? Created::NameTaken : Created::No;
}

bool SystemFolder::Replace(const std::string& from, const std::string& to) const {
    return MoveFileExW(Wide(JoinPath(path_, from)).c_str(), Wide(JoinPath(path_, to)).c_str(),
                       MOVEFILE_REPLACE_EXISTING) != 0;
}

bool SystemFolder::Remove(const std::string& name) const {
    return DeleteFileW(Wide(JoinPath(path_, name)).c_str()) != 0;
}

unsigned long ThisProcess() { return GetCurrentProcessId(); }

std::string ThisMachine() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
    return GetComputerNameW(name, &length) ? Utf8(std::wstring_view(name, length)) : std::string("host");
}

bool ProcessIsGone(unsigned long process) {
    const HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(process));
    if (handle == nullptr) {
        return GetLastError() == ERROR_INVALID_PARAMETER;  // no process of that number
    }
    DWORD exitCode = 0;
    const bool ended = GetExitCodeProcess(handle, &exitCode) && exitCode != STILL_ACTIVE;
    CloseHandle(handle);
    return ended;
}

std::size_t FreeFileHandles() { return SIZE_MAX; }  // no limit that a batch could reach

void WatchForInterrupts(std::function<void()> stop) {
    StopOnInterrupt() = std::move(stop);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void KeepFreedMemoryForReuse() {}  // the system's heap keeps freed blocks on its own

std::string BaseNameOf(std::string_view path) {
    // The dialogs give backslashes only; a command line may hold either.
    std::string backslashed(path);
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    // "Z:Logo.bmp" is Logo.bmp in drive Z's current folder.
    const bool driveRelative = backslashed.size() >= 2 && backslashed[1] == ':' &&
                               ((backslashed[0] >= 'A' && backslashed[0] <= 'Z') ||
                                (backslashed[0] >= 'a' && backslashed[0] <= 'z'));
    return TakeBaseName(driveRelative ? backslashed.substr(2) : backslashed, kWindowsPaths);
}

}  // namespace bmpconv::cli
