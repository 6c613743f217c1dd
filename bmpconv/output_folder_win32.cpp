/*
 * Does the folder work with the full path of each name, made wide for every call, since no handle
 * to the folder is kept. There are no unnamed files here, so an output is made by CreateNew(),
 * written, closed and then renamed. Failed calls leave their reason in GetLastError(). Console
 * events arrive at a plain function, which finds the callback to run in a static that
 * WatchForInterrupts() fills.
 */
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <utility>

#include "bmpconv/output_folder.h"
#include "bmpconv/win32_text.h"

namespace bmpconv::cli {

namespace {

SystemFolder::Created CreatedOr(bool done) {
    // Read first, before another call can change it; it counts only when the call failed.
    const DWORD error = GetLastError();
    if (done) {
        return SystemFolder::Created::Yes;
    }
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? SystemFolder::Created::NameTaken
                                                                        : SystemFolder::Created::No;
}

std::function<void()>& StopOnInterrupt() {
    // The console handler receives nothing but the event number, so the callback has to live where
    // a plain function can reach it.
    static std::function<void()> stop;
    return stop;
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
        // FALSE passes other events, such as a logoff, to the next handler.
        return FALSE;
    }
    StopOnInterrupt()();
    constexpr UINT kEndedByControlC = 0xC000013AU;  // what Ctrl-C ends a program with
    ExitProcess(kEndedByControlC);
}

}  // namespace

bool NewFile::WriteAll(ByteView bytes) {
    // WriteFile takes a 32-bit count, so large outputs go in pieces of at most 1 GiB: 2.5 GiB
    // takes writes of 1, 1 and 0.5 GiB if each is complete. A short write continues from where it
    // stopped, and one of zero bytes counts as failure, or the loop would never end.
    constexpr std::size_t kPiece = std::size_t{1} << 30;
    for (std::size_t done = 0; done < bytes.size();) {
        DWORD put = 0;
        const auto want = static_cast<DWORD>(std::min(kPiece, bytes.size() - done));
        if (!WriteFile(reinterpret_cast<HANDLE>(handle_), bytes.data() + done, want, &put, nullptr) || put == 0) {
            return false;
        }
        done += put;
    }
    return true;
}

bool NewFile::Close() {
    const std::intptr_t handle = std::exchange(handle_, -1);
    return handle == -1 || CloseHandle(reinterpret_cast<HANDLE>(handle)) != 0;
}

// The folder is found by its path at each call.
SystemFolder::SystemFolder(std::string path) : path_(std::move(path)) {
    const DWORD attributes = GetFileAttributesW(Wide(path_.empty() ? "." : path_).c_str());
    // Zero only marks the folder as found and is no handle, so the destructor has nothing to
    // close.
    handle_ = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 0 : -1;
}

SystemFolder::~SystemFolder() = default;

bool SystemFolder::IsFolder(const std::string& name) const {
    const DWORD attributes = GetFileAttributesW(Wide(JoinPath(path_, name)).c_str());
    // A link or junction to a folder is a reparse point and does not count as a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

std::vector<std::string> SystemFolder::Names() const {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(Wide(JoinPath(path_, "*")).c_str(), &found);
    for (bool more = search != INVALID_HANDLE_VALUE; more; more = FindNextFileW(search, &found) != 0) {
        names.push_back(Utf8(found.cFileName));
    }
    if (search != INVALID_HANDLE_VALUE) {
        FindClose(search);
    }
    return names;
}

SystemFolder::Created SystemFolder::CreateNew(const std::string& name, NewFile& file) const {
    // CREATE_NEW: never an existing file, never through a link.
    const HANDLE handle = CreateFileW(Wide(JoinPath(path_, name)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    // INVALID_HANDLE_VALUE is -1, the same value that marks a NewFile as closed. The file is
    // opened without sharing, so it must be closed before it can be renamed or removed.
    file.handle_ = reinterpret_cast<std::intptr_t>(handle);
    return CreatedOr(handle != INVALID_HANDLE_VALUE);
}

bool SystemFolder::CreateUnnamed(NewFile& /*file*/) const { return false; }

SystemFolder::Created SystemFolder::Link(const NewFile& /*file*/, const std::string& /*name*/) const {
    return Created::No;
}

SystemFolder::Created SystemFolder::RenameToFreeName(const std::string& from, const std::string& to) const {
    // Without the replace flag the move itself fails when something is at the new name, so no
    // separate look is needed.
    return CreatedOr(MoveFileExW(Wide(JoinPath(path_, from)).c_str(), Wide(JoinPath(path_, to)).c_str(), 0) != 0);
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
        // Other errors, such as denied access, leave it open whether the process runs, so the
        // answer is false.
        return GetLastError() == ERROR_INVALID_PARAMETER;  // no process of that number
    }
    DWORD exitCode = 0;
    // An ended process can still be opened while someone holds a handle to it, so its exit code
    // decides.
    const bool ended = GetExitCodeProcess(handle, &exitCode) && exitCode != STILL_ACTIVE;
    CloseHandle(handle);
    return ended;
}

void WatchForInterrupts(std::function<void()> stop) {
    // Set before the handler is registered, since an event may call it at once.
    StopOnInterrupt() = std::move(stop);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

}  // namespace bmpconv::cli
