// Outputs put in place whole or not at all: each is written to a new
// temporary file in the output folder and renamed over its name only when
// every one of them is complete. A run that fails or is interrupted leaves
// the earlier files of those names (or none), never a part of one, and a
// link standing at an output's name is replaced, never written through.
#pragma once

#include <atomic>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/converter.h"
#include "platform/named_outputs.h"
#include "platform/posix/descriptor.h"

namespace bmpconv::posix {

// How an output starts: as an unnamed file (Linux O_TMPFILE) where the
// system has them, linked at its name straight from its descriptor or,
// where the process may not do that, through /proc; or always under a
// temporary name, as on systems without unnamed files. The last two exist
// so that the tests cover those paths on any machine.
enum class UnnamedFiles { WhereAvailable, LinkedThroughProc, Never };

// An output folder opened once for any number of files put in it: every
// step works relative to its descriptor instead of walking its path again,
// and what holds for the whole folder (its longest name, whether it takes
// unnamed files and how they are linked) is settled once. Several threads
// may write through one folder at once.
class OutputFolder {
public:
    explicit OutputFolder(std::string_view path, UnnamedFiles unnamed = UnnamedFiles::WhereAvailable);
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    // False when the folder could not be opened; every write then gives
    // CannotCreate.
    [[nodiscard]] bool Opened() const { return fd_.valid(); }
    [[nodiscard]] int Fd() const { return fd_.get(); }
    // The longest file name the folder takes; 0 when the system sets none.
    [[nodiscard]] long LongestName() const { return longestName_; }

    // Reads the folder's listing once, so that whether an output's name is
    // free, a file or a folder is known without looking the name up (in a
    // new folder those lookups queue behind the links being made). Left
    // unread when the folder holds more than `mostEntries` names, or cannot
    // be read: each name is then looked up as it comes.
    void ReadListing(std::size_t mostEntries);

    enum class NameAtListing { Free, File, Folder, NotListed };
    // What stood at `name` when the listing was read; NotListed without one.
    [[nodiscard]] NameAtListing AtListing(const std::string& name) const;

    // Whether to try an unnamed file; false once the folder has refused one
    // as unsupported.
    [[nodiscard]] bool TriesUnnamed() const { return triesUnnamed_.load(std::memory_order_relaxed); }
    void UnnamedUnsupported() { triesUnnamed_.store(false, std::memory_order_relaxed); }
    // Whether to link an unnamed file from its descriptor (AT_EMPTY_PATH);
    // false once the system has refused that to this process.
    [[nodiscard]] bool LinksFromDescriptor() const { return linksFromDescriptor_.load(std::memory_order_relaxed); }
    void LinkFromDescriptorRefused() { linksFromDescriptor_.store(false, std::memory_order_relaxed); }

private:
    Descriptor fd_;
    long longestName_ = 0;
    bool listed_ = false;
    std::unordered_map<std::string, bool> listedNames_;  // each name, and whether it is a folder
    std::atomic<bool> triesUnnamed_{false};
    std::atomic<bool> linksFromDescriptor_{false};
};

// Writes every output, then puts them in place in their order. On failure
// every temporary file is removed and no name has changed. CannotCreate
// when an output's name holds a folder (found before any of the outputs is
// created; with a listing read, a folder that was there when it was read)
// or is too long, or a file cannot be created in the folder;
// CannotWrite when a write falls short. Should the system refuse a
// placement after all were written (a full folder, say), the outputs
// already placed at free names are removed again; one that replaced an
// earlier file stays.
[[nodiscard]] OutputsWritten WriteOutputsAtomically(OutputFolder& folder, std::span<const NamedOutput> outputs);

// The same for one set of outputs, the folder opened for it alone.
[[nodiscard]] OutputsWritten WriteOutputsAtomically(std::string_view folder,
                                                     std::span<const NamedOutput> outputs,
                                                     UnnamedFiles unnamed = UnnamedFiles::WhereAvailable);

}  // namespace bmpconv::posix
