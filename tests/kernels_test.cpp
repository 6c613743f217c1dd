// Every fast path of the encoders, on this processor, against the reference
// worked out from the file layouts: all plane counts, widths from one group
// to a few vectors wide with every tail, a few rows of random pixels.
#include <gtest/gtest.h>

#include <random>

#include "planeconv/bitplanes.h"
#include "planeconv/plane_kernels.h"
#include "tests/support/reference.h"
#include "tileconv/tile_kernels.h"
#include "tileconv/tiles.h"

namespace bmpconv::testing {
namespace {

Bytes RandomPixels(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    Bytes pixels(count);
    for (auto& p : pixels) {
        p = static_cast<std::uint8_t>(random());
    }
    return pixels;
}

TEST(PlaneKernels, EveryPathMatchesTheReference) {
    for (const simd::Path path : simd::SupportedPaths()) {
        SCOPED_TRACE(simd::NameOf(path));
        for (std::int64_t width = 8; width <= 8 * 35; width += 8) {
            for (std::int64_t height = 1; height <= 3; ++height) {
                const Bytes pixels = RandomPixels(static_cast<std::size_t>(width * height),
                                                  static_cast<unsigned>(width * 7 + height));
                const std::size_t groups = static_cast<std::size_t>(width * height / 8);
                for (int planes = 1; planes <= 8; ++planes) {
                    Bytes out(groups * static_cast<std::size_t>(planes) + 8, 0xEE);  // guard bytes at the end
                    planeconv::EncodePlaneGroups(path, pixels.data(), groups, planes, out.data());
                    const Bytes expected = reference::Planes(pixels, width, height, planes);
                    ASSERT_EQ(Bytes(out.begin(), out.end() - 8), expected)
                        << width << " x " << height << ", " << planes << " planes";
                    ASSERT_EQ(Bytes(out.end() - 8, out.end()), Bytes(8, 0xEE)) << "wrote past the planes";
                }
            }
        }
    }
}

TEST(TileKernels, EveryPathMatchesTheReference) {
    for (const simd::Path path : simd::SupportedPaths()) {
        SCOPED_TRACE(simd::NameOf(path));
        for (std::size_t across = 1; across <= 9; ++across) {
            for (std::size_t down = 1; down <= 3; ++down) {
                const std::size_t width = 16 * across, height = 16 * down;
                const Bytes pixels = RandomPixels(width * height, static_cast<unsigned>(across * 31 + down));
                Bytes out(width * height + 16, 0xEE);
                tileconv::CopyTiles(path, pixels.data(), width, across, down, out.data());
                const Bytes expected = reference::Tiles(pixels, static_cast<std::int64_t>(width),
                                                        static_cast<std::int64_t>(height));
                ASSERT_EQ(Bytes(out.begin(), out.end() - 16), expected) << across << " x " << down << " tiles";
                ASSERT_EQ(Bytes(out.end() - 16, out.end()), Bytes(16, 0xEE)) << "wrote past the tiles";
            }
        }
    }
}

TEST(Kernels, ThisProcessorRunsThePortablePathAtLeast) {
    ASSERT_FALSE(simd::SupportedPaths().empty());
    EXPECT_EQ(simd::SupportedPaths().front(), simd::Path::Portable);
    EXPECT_EQ(simd::BestPath(), simd::SupportedPaths().back());
}

}  // namespace
}  // namespace bmpconv::testing
