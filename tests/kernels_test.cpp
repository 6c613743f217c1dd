// Every path of the kernels, each on its own: the ones this processor runs
// against the reference worked out from the file layouts (all plane counts,
// widths from one group to a few vectors wide with every tail, a few rows of
// random pixels), and on pictures large enough for the streaming stores
// against the portable path. A path the processor cannot run is reported as
// skipped, with the instruction set it lacks.
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <random>
#include <string>

#include "planeconv/plane_kernels.h"
#include "simd/row_flip.h"
#include "tests/support/batch_reference.h"
#include "tests/support/reference.h"
#include "tileconv/tile_kernels.h"

namespace bmpconv::simd {
// What the test output shows for a path.
void PrintTo(Path path, std::ostream* out) { *out << NameOf(path); }
}  // namespace bmpconv::simd

namespace bmpconv::testing {
namespace {

// The generator is fully specified by the standard, so a seed gives the same pixels on every run
// and a failing size can be reproduced. The cast keeps the low 8 bits of each draw.
Bytes RandomPixels(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    Bytes pixels(count);
    for (auto& p : pixels) {
        p = static_cast<std::uint8_t>(random());
    }
    return pixels;
}

// An output of `size` bytes that starts `offset` bytes past a 64-byte
// boundary, with guard bytes after it.
class Output {
public:
    // A write that runs over the end by up to 64 bytes, the size of one AVX-512 register, lands in
    // this guard and is seen by GuardKept.
    static constexpr std::size_t kGuard = 64;
    // Skipping to a 64-byte boundary costs at most 63 bytes, so the extra 64 leaves room for the
    // skip, the offset, the output and the whole guard. The 0xEE fill also marks output bytes that
    // a kernel failed to write, since they keep that value and differ from most expected data.
    Output(std::size_t size, std::size_t offset) : storage_(size + offset + 64 + kGuard, 0xEE), size_(size) {
        const auto address = reinterpret_cast<std::uintptr_t>(storage_.data());
        // The distance to the next boundary, then the offset. An address 16 past a boundary skips
        // 48 bytes; one already on a boundary gives 64, which the outer remainder turns into 0 so
        // that nothing is skipped.
        at_ = storage_.data() + (64 - address % 64) % 64 + offset;
    }
    std::uint8_t* data() { return at_; }
    Bytes Written() const { return Bytes(at_, at_ + size_); }
    bool GuardKept() const { return Bytes(at_ + size_, at_ + size_ + kGuard) == Bytes(kGuard, 0xEE); }

private:
    Bytes storage_;
    // Points into storage_, so storage_ must keep its size and place for as long as the object is
    // used.
    std::uint8_t* at_ = nullptr;
    std::size_t size_;
};

// Runs each test body once for each path it is instantiated with, which the body reads through
// path().
class EveryPath : public ::testing::TestWithParam<simd::Path> {
protected:
    // A skip raised in SetUp keeps googletest from running the test body, so instructions the
    // processor lacks are never executed. MissingFeature gives an empty name for a path that can
    // run.
    void SetUp() override {
        const std::string_view missing = simd::MissingFeature(GetParam());
        if (!missing.empty()) {
            GTEST_SKIP() << "skipped: no " << missing;
        }
    }
    simd::Path path() const { return GetParam(); }
};

// Both layouts: the picture as one run of groups, and one run a row.
TEST_P(EveryPath, PlanesMatchTheReference) {
    // 1 to 35 groups of 8 pixels a row. Counted in 64-pixel steps of 8 groups, that is up to four
    // full steps, with each remainder from 0 to 7 groups occurring. The seed differs for each
    // size, and the first mismatch ends the test.
    for (std::int64_t width = 8; width <= 8 * 35; width += 8) {
        for (std::int64_t height = 1; height <= 3; ++height) {
            const Bytes pixels = RandomPixels(static_cast<std::size_t>(width * height),
                                              static_cast<unsigned>(width * 7 + height));
            const std::size_t rowGroups = static_cast<std::size_t>(width / 8), rows = static_cast<std::size_t>(height);
            for (int planes = 1; planes <= 8; ++planes) {
                // A group of 8 pixels gives one byte to each plane, one bit a pixel. A 16 x 3
                // picture in 5 planes has 2 * 3 groups and takes 30 bytes, in either layout.
                const std::size_t size = rowGroups * rows * static_cast<std::size_t>(planes);
                Output plain(size, 0), interleaved(size, 0);
                // The same pixels go through both entry points: here the rows are joined into a
                // single run, so each plane covers the whole picture, while the next call starts
                // the planes afresh on each row.
                planeconv::EncodePlaneGroups(path(), pixels.data(), rowGroups * rows, planes, plain.data());
                planeconv::EncodePlaneRuns(path(), pixels.data(), rowGroups, rows, planes, interleaved.data());
                ASSERT_EQ(plain.Written(), reference::Planes(pixels, width, height, planes))
                    << width << " x " << height << ", " << planes << " planes";
                ASSERT_EQ(interleaved.Written(), reference::InterleavedPlanes(pixels, width, height, planes))
                    << width << " x " << height << ", " << planes << " planes interleaved";
                ASSERT_TRUE(plain.GuardKept() && interleaved.GuardKept()) << "wrote past the planes";
            }
        }
    }
}

// Large enough for streaming stores where the planes' lines are aligned;
// the misaligned output and the odd group counts take the ordinary stores.
TEST_P(EveryPath, LargePlanesMatchThePortablePath) {
    struct Case {
        std::size_t groups, runs;
        int planes;
        std::size_t offset;
    };
    // The first case writes 8 MiB, as 8 planes of 1 MiB. Plane lengths of 1 << 20, 1 << 21 and 512
    // bytes are multiples of 64, so planes laid end to end stay aligned; lengths of (1 << 20) + 37
    // and 513 leave 37 and 1 bytes over, which shifts the planes that follow.
    for (const Case c : {Case{1 << 20, 1, 8, 0}, Case{1 << 20, 1, 8, 1}, Case{(1 << 20) + 37, 1, 8, 0},
                         Case{1 << 21, 1, 5, 0}, Case{512, 2048, 8, 0}, Case{513, 2048, 8, 0}}) {
        const Bytes pixels = RandomPixels(8 * c.groups * c.runs, static_cast<unsigned>(c.groups + c.offset));
        const std::size_t size = c.groups * c.runs * static_cast<std::size_t>(c.planes);
        Output out(size, c.offset), expected(size, 0);
        planeconv::EncodePlaneRuns(path(), pixels.data(), c.groups, c.runs, c.planes, out.data());
        // The portable path can serve as the expected result because PlanesMatchTheReference
        // checks it against the reference as well. Its output is always aligned, as the offset
        // must not change the bytes written.
        planeconv::EncodePlaneRuns(simd::Path::Portable, pixels.data(), c.groups, c.runs, c.planes,
                                   expected.data());
        ASSERT_TRUE(out.Written() == expected.Written())
            << c.runs << " runs of " << c.groups << " groups, " << c.planes << " planes, offset " << c.offset;
        ASSERT_TRUE(out.GuardKept()) << "wrote past the planes";
    }
}

TEST_P(EveryPath, TilesOfBothSidesMatchTheReference) {
    for (const std::size_t side : {std::size_t{16}, std::size_t{8}}) {
        // Up to 19 tiles across makes rows of 304 bytes for side 16 and 152 for side 8. In 64-byte
        // steps, which hold 4 or 8 tiles, each possible remainder of tiles occurs.
        for (std::size_t across = 1; across <= 19; ++across) {
            for (std::size_t down = 1; down <= 3; ++down) {
                const std::size_t width = side * across, height = side * down;
                const Bytes pixels = RandomPixels(width * height, static_cast<unsigned>(across * 31 + down + side));
                // Tiling only reorders pixels, so the output is as large as the input: 3 x 2 tiles
                // of side 8 are 24 x 16 pixels and 384 bytes.
                Output out(width * height, 0);
                // Side 16 has an entry point of its own that takes no side; the other size passes
                // its side as an argument.
                if (side == 16) {
                    tileconv::CopyTiles(path(), pixels.data(), width, across, down, out.data());
                } else {
                    tileconv::CopyTilesOfSide(path(), side, pixels.data(), width, across, down, out.data());
                }
                ASSERT_EQ(out.Written(), reference::SquareTiles(pixels, static_cast<std::int64_t>(width),
                                                                static_cast<std::int64_t>(height),
                                                                static_cast<std::int64_t>(side)))
                    << "side " << side << ", " << across << " x " << down << " tiles";
                ASSERT_TRUE(out.GuardKept()) << "wrote past the tiles";
            }
        }
    }
}

TEST_P(EveryPath, LargeTilesMatchThePortablePath) {
    struct Case {
        std::size_t side, across, down, offset;
    };
    // 8 MiB and more; 257 and 513 tiles across leave a tail after the
    // vector steps; the odd offset takes the ordinary stores.
    for (const Case c : {Case{16, 256, 128, 0}, Case{16, 257, 128, 0}, Case{16, 256, 128, 1},
                         Case{8, 512, 256, 0}, Case{8, 513, 256, 0}, Case{8, 512, 256, 1}}) {
        // 16 * 256 pixels across and 16 * 128 down is 4096 x 2048, exactly 8 MiB; side 8 reaches
        // the same size with twice as many tiles each way.
        const std::size_t width = c.side * c.across, size = width * c.side * c.down;
        const Bytes pixels = RandomPixels(size, static_cast<unsigned>(c.across + c.offset));
        Output out(size, c.offset), expected(size, 0);
        if (c.side == 16) {
            tileconv::CopyTiles(path(), pixels.data(), width, c.across, c.down, out.data());
            tileconv::CopyTiles(simd::Path::Portable, pixels.data(), width, c.across, c.down, expected.data());
        } else {
            tileconv::CopyTilesOfSide(path(), c.side, pixels.data(), width, c.across, c.down, out.data());
            tileconv::CopyTilesOfSide(simd::Path::Portable, c.side, pixels.data(), width, c.across, c.down,
                                      expected.data());
        }
        ASSERT_TRUE(out.Written() == expected.Written())
            << "side " << c.side << ", " << c.across << " x " << c.down << " tiles, offset " << c.offset;
        ASSERT_TRUE(out.GuardKept()) << "wrote past the tiles";
    }
}

Bytes RowsBottomUp(const Bytes& rows, std::size_t width, std::size_t height) {
    Bytes out;
    // The test comes before the decrement, so a height of 3 visits rows 2, 1 and 0, and a height
    // of 0 visits none, without the unsigned counter wrapping inside the loop.
    for (std::size_t y = height; y-- > 0;) {
        out.insert(out.end(), rows.begin() + static_cast<std::ptrdiff_t>(y * width),
                   rows.begin() + static_cast<std::ptrdiff_t>((y + 1) * width));
    }
    return out;
}

// Small pictures of every width up to a few vectors, and pictures past the
// streaming threshold whose rows start anywhere within a line.
TEST_P(EveryPath, RowFlipMatchesTheReference) {
    struct Case {
        std::size_t width, height, offset;
    };
    std::vector<Case> cases;
    for (std::size_t width = 1; width <= 300; ++width) {
        // Heights cycle through 1 to 4 with the width: width 3 gets 4 rows, width 4 a single row,
        // for which the flip is a plain copy.
        cases.push_back({width, 1 + width % 4, 0});
    }
    // At width 4096 each row starts on a 64-byte boundary. At 4097 each start moves on by one byte
    // within its line, and at 8191, one short of 128 lines, it moves back by one, so the rows pass
    // through all 64 positions.
    for (const Case c : {Case{4096, 2048, 0}, Case{4097, 2049, 0}, Case{4097, 2049, 5}, Case{8191, 1030, 63}}) {
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        const Bytes rows = RandomPixels(c.width * c.height, static_cast<unsigned>(c.width * 3 + c.height));
        Output out(c.width * c.height, c.offset);
        simd::CopyRowsBottomUp(path(), rows.data(), c.width, c.height, out.data());
        ASSERT_TRUE(out.Written() == RowsBottomUp(rows, c.width, c.height))
            << c.width << " x " << c.height << ", offset " << c.offset;
        ASSERT_TRUE(out.GuardKept()) << "wrote past the rows";
    }
}

// Names the test instances after their paths. Googletest rejects a dash in such a name, so dashes
// become underscores; the results must also stay distinct from each other.
std::string PathTestName(const ::testing::TestParamInfo<simd::Path>& info) {
    std::string name(simd::NameOf(info.param));
    for (char& c : name) {
        if (c == '-') c = '_';
    }
    return name;
}

// The whole list is used rather than the supported paths, so a path added to kAllPaths is tested
// here without further changes.
INSTANTIATE_TEST_SUITE_P(Kernels, EveryPath, ::testing::ValuesIn(simd::kAllPaths), PathTestName);

TEST(Paths, EveryPathIsFoundByItsName) {
    for (const simd::Path path : simd::kAllPaths) {
        EXPECT_EQ(simd::PathNamed(simd::NameOf(path)), path) << simd::NameOf(path);
    }
    // Lookup is by exact spelling, and a name that is not found must give no path instead of a
    // default.
    EXPECT_FALSE(simd::PathNamed("AVX2"));
    EXPECT_FALSE(simd::PathNamed(""));
}

// A supported request is taken as it is. An empty or unknown one, or a path outside the list,
// gives the last entry of the list: "avx512" becomes Avx2 on the AVX2 list and WasmSimd128 on the
// wasm list.
TEST(Paths, ARequestNeverGoesAboveWhatTheProcessorHas) {
    using simd::Path;
    const std::vector<Path> withAvx512{Path::Portable, Path::Sse2, Path::Avx2, Path::Avx512};
    const std::vector<Path> withAvx2{Path::Portable, Path::Sse2, Path::Avx2};
    const std::vector<Path> wasm{Path::Portable, Path::WasmSimd128};
    struct Case {
        // A reference, so the lists above must outlive the cases.
        const std::vector<Path>& supported;
        std::string_view requested;
        Path chosen;
    };
    for (const Case& c : {Case{withAvx512, "", Path::Avx512}, Case{withAvx512, "portable", Path::Portable},
                          Case{withAvx512, "sse2", Path::Sse2}, Case{withAvx512, "avx2", Path::Avx2},
                          Case{withAvx512, "avx512", Path::Avx512}, Case{withAvx512, "fastest", Path::Avx512},
                          Case{withAvx2, "avx512", Path::Avx2}, Case{withAvx2, "sse2", Path::Sse2},
                          Case{wasm, "avx512", Path::WasmSimd128}, Case{wasm, "portable", Path::Portable}}) {
        EXPECT_EQ(simd::PathFor(c.supported, c.requested), c.chosen)
            << "'" << c.requested << "' of " << c.supported.size() << " paths";
    }
}

// What CPUID and XGETBV could say, and the first thing each path lacks.
TEST(Paths, AMissingInstructionSetOrSavedStateIsNamed) {
    const simd::X86Features all{.avx2 = true, .avx512f = true, .avx512bw = true, .avx512vl = true,
                                .avx512vbmi = true, .gfni = true, .ymmSaved = true, .zmmSaved = true};
    // Copies the full set and clears the one flag the member pointer selects, so the name reported
    // can only come from that flag.
    const auto without = [&](bool simd::X86Features::*feature) {
        simd::X86Features f = all;
        f.*feature = false;
        return f;
    };
    using simd::Path;
    struct Case {
        simd::X86Features features;
        Path path;
        std::string_view missing;
    };
    // SSE2 needs none of these flags, and a missing GFNI stops the AVX-512 path but not the AVX2
    // one. The AVX-512 path needs AVX2 too. Instruction flags alone are not enough: the system
    // must also save the wide registers.
    for (const Case& c : {Case{all, Path::Avx512, ""}, Case{simd::X86Features{}, Path::Sse2, ""},
                          Case{without(&simd::X86Features::gfni), Path::Avx512, "GFNI"},
                          Case{without(&simd::X86Features::gfni), Path::Avx2, ""},
                          Case{without(&simd::X86Features::avx512vbmi), Path::Avx512, "AVX-512 VBMI"},
                          Case{without(&simd::X86Features::avx512bw), Path::Avx512, "AVX-512 BW"},
                          Case{without(&simd::X86Features::zmmSaved), Path::Avx512, "AVX-512 state saved by the system"},
                          Case{without(&simd::X86Features::ymmSaved), Path::Avx2, "AVX state saved by the system"},
                          Case{without(&simd::X86Features::avx2), Path::Avx512, "AVX2"}}) {
        EXPECT_EQ(simd::MissingX86Feature(c.features, c.path), c.missing) << simd::NameOf(c.path);
    }
}

TEST(Paths, ThisProcessorRunsThePortablePathAndWhatItSaysItRuns) {
    // Must stop the test when it fails, because front() on an empty list is undefined.
    ASSERT_FALSE(simd::SupportedPaths().empty());
    EXPECT_EQ(simd::SupportedPaths().front(), simd::Path::Portable);
    for (const simd::Path path : simd::kAllPaths) {
        // The list and MissingFeature must agree in both directions. With Portable first in the
        // list, this also means its instances of EveryPath are never skipped.
        const bool listed = std::find(simd::SupportedPaths().begin(), simd::SupportedPaths().end(), path) !=
                            simd::SupportedPaths().end();
        EXPECT_EQ(listed, simd::MissingFeature(path).empty()) << simd::NameOf(path);
    }
}

}  // namespace
}  // namespace bmpconv::testing
