#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <system_error>
#include <thread>
#include <vector>

#include "core/page_memory.h"

namespace bmpconv {
namespace {

// Fresh anonymous pages are faulted in on first touch, and on a virtual
// machine those faults can cost several times the copy that follows them.
// Populating the block in one call takes the faults in bulk, and a few
// threads on a large block share the work (measured: four threads populate
// 64 MiB about three times as fast as one; eight are slower than four, as
// they contend for the same page tables). Large pages, where the system
// has them, cut the number of faults by 512.
constexpr std::size_t kBytesPerPopulateThread = std::size_t{16} << 20;
constexpr unsigned kMostPopulateThreads = 4;

// Faults the range in. False only when the system cannot back it; where the
// system offers no population (older kernels) the pages are left to be
// faulted in on first touch, as usual.
bool PopulateRange(std::uint8_t* start, std::size_t size) {
#ifdef MADV_POPULATE_WRITE
    return ::madvise(start, size, MADV_POPULATE_WRITE) == 0 || errno != ENOMEM;
#else
    (void)start;
    (void)size;
    return true;
#endif
}

unsigned PopulateThreadsFor(std::size_t size) {
    const std::size_t bySize = std::max<std::size_t>(1, size / kBytesPerPopulateThread);
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::min<std::size_t>({bySize, cores, kMostPopulateThreads}));
}

// Populates the block in equal page-aligned pieces, one per thread; this
// thread takes the first. A thread that cannot be started leaves its piece
// to this thread. False when some piece cannot be backed.
bool PopulateBlock(std::uint8_t* block, std::size_t size) {
    const unsigned threads = PopulateThreadsFor(size);
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t piece = (size / threads + page - 1) / page * page;
    std::atomic<bool> outOfMemory{false};
    const auto populatePiece = [&](unsigned index) {
        const std::size_t start = std::min(size, index * piece);
        const std::size_t length = std::min(piece, size - start);
        if (length != 0 && !PopulateRange(block + start, length)) {
            outOfMemory = true;
        }
    };
    std::vector<std::thread> helpers;
    for (unsigned index = 1; index < threads; ++index) {
        try {
            helpers.emplace_back(populatePiece, index);
        } catch (const std::system_error&) {
            populatePiece(index);
        }
    }
    populatePiece(0);
    for (std::thread& helper : helpers) {
        helper.join();
    }
    return !outOfMemory;
}

}  // namespace

std::uint8_t* AllocateZeroedPages(std::size_t size) {
    void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        return nullptr;
    }
    auto* block = static_cast<std::uint8_t*>(mapped);
#ifdef MADV_HUGEPAGE
    ::madvise(block, size, MADV_HUGEPAGE);  // a hint: without it the block still works
#endif
    // Memory the system promised but cannot back shows here as a failed
    // request, instead of later as a process killed halfway through a copy.
    if (!PopulateBlock(block, size)) {
        ::munmap(block, size);
        return nullptr;
    }
    return block;
}

void FreePages(std::uint8_t* block, std::size_t size) { ::munmap(block, size); }

}  // namespace bmpconv
