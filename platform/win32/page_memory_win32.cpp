/*
 * Takes memory blocks straight from VirtualAlloc, already zero-filled; a failed request gives
 * null.
 */
#include "core/page_memory.h"
#include "platform/win32/win32_common.h"

namespace bmpconv {

std::uint8_t* AllocateZeroedPages(std::size_t size) {
    return static_cast<std::uint8_t*>(VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
}

// MEM_RELEASE demands a size of 0 and the block's original base address.
void FreePages(std::uint8_t* block, std::size_t /*size*/) { VirtualFree(block, 0, MEM_RELEASE); }

}  // namespace bmpconv
