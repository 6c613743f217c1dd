#include <gtest/gtest.h>

#include <algorithm>

#include "core/buffer.h"
#include "core/page_memory.h"

namespace bmpconv::testing {
namespace {

// Both ways of making a buffer: calloc below the threshold, the system's
// pages from it on. The large sizes split the block's population into two
// and four pieces whose last one ends inside a page.
TEST(ZeroedBuffer, EverySizeArrivesZeroFilledAndWritable) {
    const std::int64_t threshold = static_cast<std::int64_t>(kPageBlockThreshold);
    for (const std::int64_t size :
         {std::int64_t{1}, threshold - 1, threshold, 3 * threshold + 5, 32 * threshold + 1, 64 * threshold + 4097}) {
        SCOPED_TRACE(size);
        std::optional<ByteBuffer> buffer = MakeZeroedBuffer(size);
        ASSERT_TRUE(buffer);
        ASSERT_EQ(buffer->size(), static_cast<std::size_t>(size));
        EXPECT_TRUE(std::all_of(buffer->begin(), buffer->end(), [](std::uint8_t b) { return b == 0; }));
        (*buffer)[buffer->size() - 1] = 0xA5;
        EXPECT_EQ(std::span<const std::uint8_t>(*buffer).back(), 0xA5);
        ByteBuffer moved = std::move(*buffer);  // ownership moves; released once
        EXPECT_EQ(moved.size(), static_cast<std::size_t>(size));
    }
}

TEST(ZeroedBuffer, ZeroOrNegativeSizesAreRefused) {
    for (const std::int64_t size : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{-65536}}) {
        EXPECT_FALSE(MakeZeroedBuffer(size)) << size;
    }
}

}  // namespace
}  // namespace bmpconv::testing
