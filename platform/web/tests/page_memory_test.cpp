// The web build's large blocks: fresh ones are handed out without being
// zeroed, which is right only while the memory above the heap's break has
// never been written. These tests dirty memory through malloc and through
// given-back blocks and check that every block still arrives zero-filled.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>

#include "core/page_memory.h"

namespace bmpconv::testing {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

bool AllZero(const std::uint8_t* block, std::size_t size) {
    const std::span<const std::uint8_t> bytes(block, size);
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

bool Overlap(const std::uint8_t* a, std::size_t aSize, const std::uint8_t* b, std::size_t bSize) {
    return a < b + bSize && b < a + aSize;
}

// malloc takes memory from the same heap; what it wrote and gave back must
// never come out of the page memory unzeroed (malloc never lowers the break).
// The sizes are larger than any block the tests before have given back, so
// that each comes fresh from the top of the heap.
TEST(WebPageMemory, MemoryThatMallocWroteAndFreedIsNotHandedOutDirty) {
    for (const std::size_t size : {96 * kMiB + 3, 120 * kMiB}) {
        SCOPED_TRACE(size);
        void* scratch = std::malloc(size);
        ASSERT_NE(scratch, nullptr);
        std::memset(scratch, 0xA5, size);
        std::free(scratch);
        std::uint8_t* block = AllocateZeroedPages(size);
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(AllZero(block, size));
        std::memset(block, 0x5A, size);
        FreePages(block, size);
    }
}

// A given-back block is reused (the one of the exact size first) or cut
// for smaller requests, and zeroed each time.
TEST(WebPageMemory, GivenBackBlocksComeBackZeroedAndApart) {
    const std::size_t big = 6 * kMiB;
    std::uint8_t* first = AllocateZeroedPages(big);
    ASSERT_NE(first, nullptr);
    std::memset(first, 0xFF, big);
    FreePages(first, big);

    std::uint8_t* again = AllocateZeroedPages(big);
    ASSERT_EQ(again, first) << "the block of the same size is taken again";
    EXPECT_TRUE(AllZero(again, big));
    std::memset(again, 0xFF, big);
    FreePages(again, big);

    const std::size_t part = 2 * kMiB + 1;
    std::uint8_t* left = AllocateZeroedPages(part);
    std::uint8_t* right = AllocateZeroedPages(part);
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    EXPECT_FALSE(Overlap(left, part, right, part));
    EXPECT_TRUE(AllZero(left, part));
    EXPECT_TRUE(AllZero(right, part));
    std::memset(left, 0x11, part);
    std::uint8_t* fresh = AllocateZeroedPages(big);
    ASSERT_NE(fresh, nullptr);
    EXPECT_FALSE(Overlap(fresh, big, first, big));
    EXPECT_TRUE(AllZero(fresh, big));
    EXPECT_TRUE(AllZero(right, part)) << "writing one block leaves the next alone";
    FreePages(left, part);
    FreePages(right, part);
    FreePages(fresh, big);
}

TEST(WebPageMemory, ARequestTheHeapCannotMeetGivesNull) {
    EXPECT_EQ(AllocateZeroedPages(SIZE_MAX), nullptr);
    EXPECT_EQ(AllocateZeroedPages(SIZE_MAX - 65536), nullptr);
    EXPECT_EQ(AllocateZeroedPages(std::size_t{3} << 30), nullptr) << "more than a 32-bit heap holds";
}

}  // namespace
}  // namespace bmpconv::testing
