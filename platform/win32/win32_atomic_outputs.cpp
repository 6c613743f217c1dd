/*
 * Writes a set of outputs through temporary files and begins renaming only when every one of them
 * is written and closed. Final names are checked for folders first, then each output gets a
 * PendingOutput that creates, fills and closes its temporary file, and a last pass moves them into
 * place. An early return destroys the PendingOutput objects, and that is what removes the
 * temporary files still unmoved.
 */
#include "platform/win32/win32_atomic_outputs.h"

#include <atomic>
#include <cstdio>
#include <vector>

#include "platform/win32/win32_common.h"

namespace bmpconv::win32 {

namespace {

// Adds a separator only where one is needed: "out" and "out\" both give "out\a.bmp", and an empty
// folder leaves the bare name, relative to the current directory.
std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (!path.empty() && path.back() != '\\' && path.back() != '/') {
        path += '\\';
    }
    path += name;
    return path;
}

// A temporary file beside its output: deleted when the owner goes unless
// it was moved into place.
class PendingOutput {
public:
    PendingOutput() = default;
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;
    ~PendingOutput() {
        // Closed first: the handle shares nothing, so deleting the file while it is open would
        // fail.
        Close();
        if (!path_.empty()) {
            DeleteFileA(path_.c_str());
        }
    }

    // CREATE_NEW: never an existing file, never through a link.
    [[nodiscard]] bool Create(const std::string& finalPath) {
        static std::atomic<unsigned> counter{0};
        for (int attempt = 0; attempt < 100; ++attempt) {
            // Room for the longest suffix: 5 characters, three numbers of up to 10 digits, two
            // dashes and the NUL make 38.
            char suffix[48];
            std::snprintf(suffix, sizeof suffix, ".tmp-%lu-%u-%lu", GetCurrentProcessId(), counter.fetch_add(1),
                          GetTickCount());
            std::string candidate = finalPath + suffix;
            handle_ = CreateFileA(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
            if (handle_ != INVALID_HANDLE_VALUE) {
                // Recorded only after a successful create, so the destructor cannot delete a file
                // this object did not make.
                path_ = std::move(candidate);
                return true;
            }
            // Only a name clash is worth another attempt; the next counter value gives a new name.
            if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) {
                return false;
            }
        }
        return false;
    }

    [[nodiscard]] bool WriteAllAndClose(ByteView bytes) {
        constexpr std::size_t kPiece = std::size_t{1} << 30;
        for (std::size_t done = 0; done < bytes.size();) {
            const DWORD want = static_cast<DWORD>(std::min(kPiece, bytes.size() - done));
            DWORD put = 0;
            // A successful call may still write less than asked, and a count of 0 would repeat the
            // loop forever.
            if (!WriteFile(handle_, bytes.data() + done, want, &put, nullptr) || put == 0) {
                return false;
            }
            done += put;
        }
        // A failed close counts as a failed write. The file must also be closed before MoveTo can
        // rename it.
        return Close();
    }

    [[nodiscard]] bool MoveTo(const std::string& finalPath) {
        if (!MoveFileExA(path_.c_str(), finalPath.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            return false;
        }
        // The temporary name is gone, so the destructor has nothing left to delete.
        path_.clear();
        return true;
    }

private:
    bool Close() {
        if (handle_ == INVALID_HANDLE_VALUE) {
            return true;
        }
        const BOOL closed = CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        return closed != 0;
    }

    std::string path_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// Leaves *isFolder untouched when it returns false. A directory that is a reparse point, such as a
// link, is not reported as a folder.
bool Exists(const std::string& path, bool* isFolder) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return false;
    }
    *isFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    return true;
}

}  // namespace

OutputsWritten WriteOutputsAtomically(std::string_view folder, std::span<const NamedOutput> outputs) {
    std::vector<std::string> finalPaths;
    for (const NamedOutput& output : outputs) {
        finalPaths.push_back(JoinPath(folder, output.name));
        bool isFolder = false;
        if (Exists(finalPaths.back(), &isFolder) && isFolder) {
            return OutputsWritten::CannotCreate;
        }
    }
    // Sized once, because PendingOutput can be neither copied nor moved.
    std::vector<PendingOutput> pending(outputs.size());
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        if (!pending[i].Create(finalPaths[i])) {
            return OutputsWritten::CannotCreate;
        }
        if (!pending[i].WriteAllAndClose(outputs[i].bytes)) {
            return OutputsWritten::CannotWrite;
        }
    }
    std::vector<const std::string*> placedAtFreeNames;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        bool isFolder = false;
        // Must be asked before the move, after which the name exists either way.
        const bool nameWasFree = !Exists(finalPaths[i], &isFolder);
        if (!pending[i].MoveTo(finalPaths[i])) {
            for (const std::string* path : placedAtFreeNames) {
                DeleteFileA(path->c_str());
            }
            return OutputsWritten::CannotCreate;
        }
        if (nameWasFree) {
            // The pointer stays valid because finalPaths no longer grows.
            placedAtFreeNames.push_back(&finalPaths[i]);
        }
    }
    return OutputsWritten::All;
}

}  // namespace bmpconv::win32
