#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "bmpconv/system_files.h"
#include "core/page_memory.h"
#include "core/paths.h"
#include "platform/posix/atomic_outputs.h"
#include "platform/posix/posix_files.h"

namespace bmpconv::cli {

SourceLoad LoadSource(std::string_view path) { return LoadOpenedSource(posix::OpenSourceFile(path)); }

namespace {

// From this many files on, the folder's listing is read once instead of
// each output's name being looked up: in a fresh folder each such lookup
// waits for the folder's lock, which every new output's link holds.
constexpr std::size_t kFilesForListing = 16;
// The listing is read while it holds at most this many names for each file
// of the batch, beside a few thousand others: reading a far larger folder
// would cost more than the lookups it saves.
constexpr std::size_t kListedNamesPerFile = 16;
constexpr std::size_t kListedNamesBeside = 4096;

}  // namespace

struct OutputFolder::Opened {
    explicit Opened(std::string_view path) : folder(path) {}
    posix::OutputFolder folder;
};

OutputFolder::OutputFolder(std::string_view path, std::size_t fileCount)
    : opened_(std::make_unique<Opened>(path)) {
    if (fileCount >= kFilesForListing) {
        opened_->folder.ReadListing(fileCount * kListedNamesPerFile + kListedNamesBeside);
    }
}
OutputFolder::~OutputFolder() = default;

OutputsWritten WriteOutputs(OutputFolder& folder, std::span<const NamedOutput> outputs) {
    return posix::WriteOutputsAtomically(folder.Folder().folder, outputs);
}

void KeepFreedMemoryForReuse() {
#ifdef M_TRIM_THRESHOLD
    // Freed memory stays with the process up to this much; blocks below the
    // core's page blocks come from the heap, so that they are reused too.
    constexpr int kKeptBytes = 256 << 20;
    ::mallopt(M_TRIM_THRESHOLD, kKeptBytes);
    ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(kPageBlockThreshold));
#endif
}

std::string BaseNameOf(std::string_view path) { return TakeBaseName(path, kPosixPaths); }

}  // namespace bmpconv::cli
