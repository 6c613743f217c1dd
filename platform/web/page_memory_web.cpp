// Large blocks in the web build: the module's heap, from calloc. There are
// no pages to populate and no threads in the browser build; the heap grows
// as needed, and a request it cannot meet gives null.
#include <cstdlib>

#include "core/page_memory.h"

namespace bmpconv {

std::uint8_t* AllocateZeroedPages(std::size_t size) { return static_cast<std::uint8_t*>(std::calloc(size, 1)); }

void FreePages(std::uint8_t* block, std::size_t /*size*/) { std::free(block); }

}  // namespace bmpconv
