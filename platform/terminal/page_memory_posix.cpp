#include <sys/mman.h>

#include "core/page_memory.h"

namespace bmpconv {

std::uint8_t* AllocateZeroedPages(std::size_t size) {
    void* block = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) {
        return nullptr;
    }
#ifdef MADV_HUGEPAGE
    ::madvise(block, size, MADV_HUGEPAGE);  // a hint: without it the block still works
#endif
    return static_cast<std::uint8_t*>(block);
}

void FreePages(std::uint8_t* block, std::size_t size) { ::munmap(block, size); }

}  // namespace bmpconv
