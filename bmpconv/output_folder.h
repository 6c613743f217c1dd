// What putting outputs in place needs of the system, one implementation per
// system (output_folder_posix.cpp, output_folder_win32.cpp). Names are
// UTF-8; a call that fails leaves the system's error for SystemErrorText().
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/converter.h"

namespace bmpconv::cli {

// A file being written; closed (not removed) when the owner goes.
class NewFile {
public:
    NewFile() = default;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile() { Close(); }

    [[nodiscard]] bool WriteAll(ByteView bytes);
    bool Close();  // false when closing reported an error

private:
    friend class SystemFolder;
    std::intptr_t handle_ = -1;  // a descriptor, or a HANDLE
};

// The folder that a batch's outputs go into. Any thread may call it.
class SystemFolder {
public:
    explicit SystemFolder(std::string path);
    SystemFolder(const SystemFolder&) = delete;
    SystemFolder& operator=(const SystemFolder&) = delete;
    ~SystemFolder();

    [[nodiscard]] bool Opened() const { return handle_ != -1; }
    [[nodiscard]] const std::string& Path() const { return path_; }
    [[nodiscard]] bool IsFolder(const std::string& name) const;
    [[nodiscard]] std::vector<std::string> Names() const;  // empty when unreadable

    enum class Created { Yes, NameTaken, No };
    // A new file at a name where nothing was (never through a link).
    [[nodiscard]] Created CreateNew(const std::string& name, NewFile& file) const;
    // A new file with no name, gone with its last descriptor unless linked;
    // false where the system or the file system has none (Linux has them).
    [[nodiscard]] bool CreateUnnamed(NewFile& file) const;
    // Names an unnamed file, at a name where nothing is.
    [[nodiscard]] Created Link(const NewFile& file, const std::string& name) const;
    // Renames `from` to `to` if nothing is at `to`; or over what is there
    // (a file, or a link itself) in one step.
    [[nodiscard]] Created RenameToFreeName(const std::string& from, const std::string& to) const;
    [[nodiscard]] bool Replace(const std::string& from, const std::string& to) const;
    bool Remove(const std::string& name) const;

private:
    std::string path_;
    std::intptr_t handle_ = -1;  // POSIX: the folder's descriptor; Windows: 0 when it is a folder
    mutable std::atomic<bool> hasUnnamedFiles_{false};
};

// A name in a folder as messages show it and the system takes it; the name
// alone in the current folder.
[[nodiscard]] std::string JoinPath(std::string_view folder, std::string_view name);

// This process, its machine, and whether a process of that number is
// known to be gone (false when it may still run).
[[nodiscard]] unsigned long ThisProcess();
[[nodiscard]] std::string ThisMachine();
[[nodiscard]] bool ProcessIsGone(unsigned long process);

// Calls `stop` on a thread of its own when asked to end the run (SIGINT,
// SIGTERM, SIGHUP; Ctrl-C or a closed console on Windows), then ends the
// process as the shell expects of that signal. Called before any other
// thread starts; a signal that was ignored stays ignored.
void WatchForInterrupts(std::function<void()> stop);

}  // namespace bmpconv::cli
