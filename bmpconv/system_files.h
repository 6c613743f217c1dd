// What bmpconv needs of the system, one implementation per system
// (system_files_posix.cpp, system_files_win32.cpp). Names and texts are
// UTF-8 on every system. A call that fails leaves the system's error for
// SystemErrorText().
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/converter.h"
#include "core/run_steps.h"

namespace bmpconv::cli {

// The command line's arguments as UTF-8, the program's name first.
[[nodiscard]] std::vector<std::string> CommandLineArguments(int argc, char** argv);

// Has the console show the UTF-8 that bmpconv writes.
void UseUtf8Console();

// The system's own words for the error of the last failed call, without a
// final period.
[[nodiscard]] std::string SystemErrorText();

// A source loaded whole, and when it was not, what the system said.
struct LoadedSource {
    SourceLoad load;
    std::string reason;
};
// The run's load, with the dialog programs' outcomes: only a regular file
// is read.
[[nodiscard]] LoadedSource LoadSource(std::string_view path);

// A file created for writing; closed (not removed) when the owner goes.
class NewFile {
public:
    NewFile() = default;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile() { Close(); }

    [[nodiscard]] bool Open() const { return handle_ != kNone; }
    [[nodiscard]] bool WriteAll(ByteView bytes);
    // False when closing reported an error (the last word on a write).
    bool Close();

private:
    friend class SystemFolder;
    static constexpr std::intptr_t kNone = -1;
    std::intptr_t handle_ = kNone;  // a descriptor, or a HANDLE
};

// What stands at a name in a folder; Refused when the system would not
// look (a name too long, say).
enum class Entry { Nothing, File, Folder, Refused };

// A folder that outputs go into, held for the whole batch. Every call may
// be made from several threads at once.
class SystemFolder {
public:
    explicit SystemFolder(std::string path);
    SystemFolder(const SystemFolder&) = delete;
    SystemFolder& operator=(const SystemFolder&) = delete;
    ~SystemFolder();

    [[nodiscard]] bool Opened() const;
    [[nodiscard]] const std::string& Path() const { return path_; }
    [[nodiscard]] Entry EntryAt(const std::string& name) const;
    // Every name in the folder; empty when it cannot be read.
    [[nodiscard]] std::vector<std::string> Names() const;
    // Creates a file that did not exist (never through a link).
    enum class Created { Yes, NameTaken, No };
    [[nodiscard]] Created CreateNew(const std::string& name, NewFile& file) const;
    // Creates a file with no name, that goes with its last descriptor
    // unless Link gives it one; false where the system or the folder's
    // file system has none (Linux has them).
    [[nodiscard]] bool CreateUnnamed(NewFile& file) const;
    // Links a file made by CreateUnnamed at a free name.
    [[nodiscard]] Created Link(const NewFile& file, const std::string& name) const;
    // Renames `from` to `to` only if nothing stands at `to`.
    [[nodiscard]] Created RenameToFreeName(const std::string& from, const std::string& to) const;
    // Renames `from` over `to` in one step, replacing a file (or a link,
    // not what it points to) at `to`.
    [[nodiscard]] bool Replace(const std::string& from, const std::string& to) const;
    bool Remove(const std::string& name) const;

private:
    std::string path_;
    std::intptr_t handle_ = -1;  // POSIX: the folder's descriptor
    mutable std::atomic<bool> hasUnnamedFiles_{false};
    mutable std::atomic<bool> linksFromDescriptor_{true};
};

// A name in a folder; the name alone in the current folder.
[[nodiscard]] inline std::string JoinPath(std::string_view folder, std::string_view name) {
    if (folder.empty() || folder == ".") {
        return std::string(name);
    }
    std::string path(folder);
    if (path.back() != '/' && path.back() != '\\') {
        path += '/';
    }
    return path + std::string(name);
}

// This process, the machine it runs on, and whether a process of that
// number is known to be gone (false when it may still run).
[[nodiscard]] unsigned long ThisProcess();
[[nodiscard]] std::string ThisMachine();
[[nodiscard]] bool ProcessIsGone(unsigned long process);

// How many more files the process may hold open at once.
[[nodiscard]] std::size_t FreeFileHandles();

// Calls `stop` on its own thread when the user or the system asks the run
// to end (SIGINT, SIGTERM, SIGHUP; Ctrl-C or a closed console on Windows),
// then ends the process as the shell expects of that signal. Called once,
// before any other thread starts; a signal that was ignored stays ignored.
void WatchForInterrupts(std::function<void()> stop);

// Has the allocator keep the memory a job frees after each file for the
// next file, instead of giving it back to the system every time and taking
// fresh pages again. Called once, before the batch.
void KeepFreedMemoryForReuse();

// BaseName of a source path, as the dialog programs form it on this
// system. On Windows a forward slash counts as a separator too, and a
// drive-relative name (Z:Logo.bmp) loses its drive.
[[nodiscard]] std::string BaseNameOf(std::string_view path);

}  // namespace bmpconv::cli
