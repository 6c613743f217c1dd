// Large blocks in the web build: taken straight from the top of the
// module's heap (sbrk), without a pass that zeroes them.
//
// Why such memory is already zero: a WebAssembly memory starts zeroed apart
// from the module's data, which lies below the heap, and memory.grow adds
// zeroed pages; nothing in the module writes at or above the heap's break
// (the stack lies below the heap); and the break never comes down: this
// allocator never gives memory back to sbrk, the C library's malloc is built
// never to trim the heap, and the library's sbrk refuses to shrink it. So
// every byte that sbrk hands out here has never been written. Blocks that are freed are kept for later requests
// and zeroed when they are handed out again.
//
// A 16 MiB buffer from calloc costs a full memset of fresh pages before the
// step that fills it; from here it costs nothing until that step writes it.
// There are no threads in the browser build.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/page_memory.h"

namespace bmpconv {
namespace {

// Blocks are whole wasm pages, so that the free blocks split cleanly.
constexpr std::size_t kBlockUnit = 65536;

struct FreeBlock {
    std::uint8_t* start;
    std::size_t size;
};

// Blocks given back, not zero; in no particular order.
std::vector<FreeBlock>& FreeBlocks() {
    static std::vector<FreeBlock> blocks;
    return blocks;
}

// `size` rounded up to whole units, or 0 when that does not fit.
std::size_t BlockSize(std::size_t size) {
    if (size > SIZE_MAX - (kBlockUnit - 1)) {
        return 0;
    }
    return (size + kBlockUnit - 1) / kBlockUnit * kBlockUnit;
}

// The smallest free block that holds `size` bytes, cut down to that size
// (the rest stays free), and zeroed; null when none holds it.
std::uint8_t* ReuseFreeBlock(std::size_t size) {
    std::vector<FreeBlock>& blocks = FreeBlocks();
    auto best = blocks.end();
    for (auto block = blocks.begin(); block != blocks.end(); ++block) {
        if (block->size >= size && (best == blocks.end() || block->size < best->size)) {
            best = block;
        }
    }
    if (best == blocks.end()) {
        return nullptr;
    }
    std::uint8_t* start = best->start;
    if (best->size == size) {
        blocks.erase(best);
    } else {
        best->start += size;
        best->size -= size;
    }
    std::memset(start, 0, size);
    return start;
}

// `size` fresh bytes from the top of the heap, which are zero (see above);
// null when the heap cannot grow that far. The break is first brought to a
// unit boundary (malloc may have left it anywhere).
std::uint8_t* TakeFreshBlock(std::size_t size) {
    const auto brk = reinterpret_cast<std::uintptr_t>(sbrk(0));
    const std::size_t padding = (kBlockUnit - brk % kBlockUnit) % kBlockUnit;
    if (size > static_cast<std::size_t>(INTPTR_MAX) - padding) {
        return nullptr;
    }
    void* start = sbrk(static_cast<intptr_t>(padding + size));
    if (start == reinterpret_cast<void*>(-1)) {
        return nullptr;
    }
    return static_cast<std::uint8_t*>(start) + padding;
}

}  // namespace

std::uint8_t* AllocateZeroedPages(std::size_t size) {
    const std::size_t blockSize = BlockSize(size);
    if (blockSize == 0) {
        return nullptr;
    }
    if (std::uint8_t* reused = ReuseFreeBlock(blockSize)) {
        return reused;
    }
    return TakeFreshBlock(blockSize);
}

void FreePages(std::uint8_t* block, std::size_t size) {
    if (block != nullptr) {
        FreeBlocks().push_back({block, BlockSize(size)});
    }
}

}  // namespace bmpconv
