// The three conversion steps at three picture sizes and the palette
// encoding, each beside its memcpy twin: a fresh destination of the same
// size, made as the steps make theirs (calloc), filled by one memcpy. That
// is the floor for a step that makes a new buffer: one read and one write
// of each byte.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "core/palette.h"
#include "core/source_bitmap.h"
#include "planeconv/bitplanes.h"
#include "planeconv/plane_kernels.h"
#include "simd/simd.h"
#include "tileconv/tiles.h"

namespace {

using namespace bmpconv;

struct Picture {
    SourceImage image;
    WorkBuffer work;
};

// A bitmap file of random pixels of the given size, checked and with its
// work buffer made, kept for the whole run.
const Picture& PictureOf(std::int32_t width, std::int32_t height) {
    static std::map<std::pair<std::int32_t, std::int32_t>, std::unique_ptr<Picture>> pictures;
    auto& slot = pictures[{width, height}];
    if (!slot) {
        slot = std::make_unique<Picture>();
        const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        slot->image.fileBytes = *MakeZeroedBuffer(static_cast<std::int64_t>(1078 + pixels));
        ByteBuffer& file = slot->image.fileBytes;
        std::mt19937_64 random(42);
        for (std::size_t i = 0; i < file.size(); ++i) {
            file[i] = static_cast<std::uint8_t>(random());
        }
        const auto put32 = [&](std::size_t at, std::uint32_t v) {
            for (int i = 0; i < 4; ++i) file[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
        };
        file[0] = 'B';
        file[1] = 'M';
        put32(10, 1078);
        put32(18, static_cast<std::uint32_t>(width));
        put32(22, static_cast<std::uint32_t>(height));
        file[28] = 8;
        file[29] = 0;
        put32(30, 0);
        if (CheckSourceImage(slot->image)) {
            std::abort();
        }
        std::optional<WorkBuffer> work = MakeWorkBuffer(slot->image);
        if (!work) {
            std::abort();
        }
        slot->work = std::move(*work);
    }
    return *slot;
}

void Memcpy(benchmark::State& state) {
    const Picture& picture = PictureOf(static_cast<std::int32_t>(state.range(0)), static_cast<std::int32_t>(state.range(1)));
    const std::size_t size = picture.work.size();
    for (auto _ : state) {
        std::optional<ByteBuffer> destination = MakeZeroedBuffer(static_cast<std::int64_t>(size));
        std::memcpy(destination->data(), picture.work.data(), size);
        benchmark::DoNotOptimize(destination->data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// The same copy in 1 KiB pieces. glibc's memcpy takes a "rep movsb" path
// for some sizes (here around 80 KiB) that runs far below what the memory
// does on some processors; the summary takes the faster of the two twins as
// the floor.
void MemcpyPieces(benchmark::State& state) {
    const Picture& picture = PictureOf(static_cast<std::int32_t>(state.range(0)), static_cast<std::int32_t>(state.range(1)));
    const std::size_t size = picture.work.size();
    constexpr std::size_t kPiece = 1024;
    for (auto _ : state) {
        std::optional<ByteBuffer> destination = MakeZeroedBuffer(static_cast<std::int64_t>(size));
        for (std::size_t at = 0; at < size; at += kPiece) {
            std::memcpy(destination->data() + at, picture.work.data() + at, std::min(kPiece, size - at));
        }
        benchmark::DoNotOptimize(destination->data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void MakeWorkBufferStep(benchmark::State& state) {
    const Picture& picture = PictureOf(static_cast<std::int32_t>(state.range(0)), static_cast<std::int32_t>(state.range(1)));
    for (auto _ : state) {
        std::optional<WorkBuffer> work = MakeWorkBuffer(picture.image);
        benchmark::DoNotOptimize(work->data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * picture.work.size()));
}

void EncodeBitplanesStep(benchmark::State& state) {
    const Picture& picture = PictureOf(static_cast<std::int32_t>(state.range(0)), static_cast<std::int32_t>(state.range(1)));
    const int planes = static_cast<int>(state.range(2));
    for (auto _ : state) {
        std::optional<ConvertedData> data =
            planeconv::EncodeBitplanes(picture.work, picture.image.width, picture.image.height, planes);
        benchmark::DoNotOptimize(data->buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * picture.work.size()));
}

// bmpconv's -i: the planes interleaved by row.
void EncodeInterleavedBitplanesStep(benchmark::State& state) {
    const Picture& picture = PictureOf(static_cast<std::int32_t>(state.range(0)), static_cast<std::int32_t>(state.range(1)));
    const int planes = static_cast<int>(state.range(2));
    for (auto _ : state) {
        std::optional<ConvertedData> data =
            planeconv::EncodeInterleavedBitplanes(picture.work, picture.image.width, picture.image.height, planes);
        benchmark::DoNotOptimize(data->buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * picture.work.size()));
}

// Each fast path of the planar encoder on its own, into a fresh buffer.
void EncodePlanesPath(benchmark::State& state) {
    const Picture& picture = PictureOf(static_cast<std::int32_t>(state.range(0)), static_cast<std::int32_t>(state.range(1)));
    const auto path = static_cast<simd::Path>(state.range(2));
    const std::size_t groups = picture.work.size() / 8;
    for (auto _ : state) {
        std::optional<ByteBuffer> out = MakeZeroedBuffer(static_cast<std::int64_t>(picture.work.size()));
        planeconv::EncodePlaneGroups(path, picture.work.data(), groups, 8, out->data());
        benchmark::DoNotOptimize(out->data());
        benchmark::ClobberMemory();
    }
    state.SetLabel(std::string(simd::NameOf(path)));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * picture.work.size()));
}

void SequenceTilesStep(benchmark::State& state) {
    const Picture& picture = PictureOf(static_cast<std::int32_t>(state.range(0)), static_cast<std::int32_t>(state.range(1)));
    for (auto _ : state) {
        std::optional<ConvertedData> data =
            tileconv::SequenceTiles(picture.work, picture.image.width, picture.image.height, 0);
        benchmark::DoNotOptimize(data->buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * picture.work.size()));
}

// bmpconv's 8 x 8 tiles.
void SequenceSmallTilesStep(benchmark::State& state) {
    const Picture& picture = PictureOf(static_cast<std::int32_t>(state.range(0)), static_cast<std::int32_t>(state.range(1)));
    for (auto _ : state) {
        std::optional<ConvertedData> data = tileconv::SequenceTilesOfSide(
            tileconv::kSmallTileSide, picture.work, picture.image.width, picture.image.height);
        benchmark::DoNotOptimize(data->buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * picture.work.size()));
}

void EncodePaletteStep(benchmark::State& state) {
    const Picture& picture = PictureOf(320, 256);
    for (auto _ : state) {
        PaletteBytes palette = EncodePalette(picture.image.fileBytes, PaletteFormat::Bits24);
        benchmark::DoNotOptimize(&palette);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 768));
}

void MemcpyPalette(benchmark::State& state) {
    const Picture& picture = PictureOf(320, 256);
    std::uint8_t destination[768];
    for (auto _ : state) {
        std::memcpy(destination, picture.image.fileBytes.data() + 54, sizeof destination);
        benchmark::DoNotOptimize(destination);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 768));
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Args({320, 256})->Args({2048, 2048})->Args({8192, 8192});
}

void SizesAndPaths(benchmark::internal::Benchmark* b) {
    for (const simd::Path path : simd::SupportedPaths()) {
        b->Args({320, 256, static_cast<int>(path)})->Args({8192, 8192, static_cast<int>(path)});
    }
}

void SizesAndPlanes(benchmark::internal::Benchmark* b) {
    for (const int planes : {1, 8}) {
        b->Args({320, 256, planes})->Args({2048, 2048, planes})->Args({8192, 8192, planes});
    }
}

}  // namespace

BENCHMARK(Memcpy)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(MemcpyPieces)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(MakeWorkBufferStep)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(EncodeBitplanesStep)->Apply(SizesAndPlanes)->Unit(benchmark::kMicrosecond);
BENCHMARK(EncodeInterleavedBitplanesStep)->Apply(SizesAndPlanes)->Unit(benchmark::kMicrosecond);
BENCHMARK(EncodePlanesPath)->Apply(SizesAndPaths)->Unit(benchmark::kMicrosecond);
BENCHMARK(SequenceTilesStep)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(SequenceSmallTilesStep)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(EncodePaletteStep)->Unit(benchmark::kNanosecond);
BENCHMARK(MemcpyPalette)->Unit(benchmark::kNanosecond);
int main(int argc, char** argv) {
#if defined(__GLIBC__)
    // Fixed allocator thresholds, so that every buffer of a size comes the
    // same way (heap or fresh pages) in the steps and in their twins alike.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 28);
#endif
    // The path the steps take (BMPCONV_SIMD caps it), and every path this
    // processor has, for the summary.
    benchmark::AddCustomContext("simd_path", std::string(simd::NameOf(simd::BestPath())));
    std::string supported;
    for (const simd::Path path : simd::SupportedPaths()) {
        supported += (supported.empty() ? "" : ",") + std::string(simd::NameOf(path));
    }
    benchmark::AddCustomContext("simd_paths", supported);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
