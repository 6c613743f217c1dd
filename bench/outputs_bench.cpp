// bmpconv's hardware outputs at 8192 x 8192, each beside its floor: a fresh
// buffer of the output's size filled by memcpy from the picture, and the
// rest of the picture read, so that every source byte is read once and
// every output byte written once. The tile map with flips is set beside
// plain tiles of the same picture, and the depth scan beside a plain read.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <random>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "bmpconv/chunky.h"
#include "bmpconv/depth.h"
#include "bmpconv/mask.h"
#include "bmpconv/sprites.h"
#include "bmpconv/tile_map.h"
#include "tileconv/tiles.h"

namespace {

using namespace bmpconv;

constexpr std::uint32_t kSide = 8192;
constexpr std::size_t kPixels = std::size_t{kSide} * kSide;

// Random indexes.
const ByteBuffer& RandomPicture() {
    static const ByteBuffer picture = [] {
        ByteBuffer buffer = *MakeZeroedBuffer(static_cast<std::int64_t>(kPixels));
        std::mt19937_64 random(7);
        for (std::size_t i = 0; i < kPixels; i += 8) {
            const std::uint64_t word = random();
            std::memcpy(buffer.data() + i, &word, 8);
        }
        return buffer;
    }();
    return picture;
}

// 262,144 tiles of 16 x 16 drawn from 2,048 random tiles, each placed in
// one of its four mirrorings.
const ByteBuffer& TiledPicture() {
    static const ByteBuffer picture = [] {
        constexpr std::size_t kDistinct = 2048, kTile = 16;
        std::mt19937_64 random(11);
        std::vector<std::array<std::uint8_t, kTile * kTile>> tiles(kDistinct);
        for (auto& tile : tiles) {
            for (auto& pixel : tile) pixel = static_cast<std::uint8_t>(random());
        }
        ByteBuffer buffer = *MakeZeroedBuffer(static_cast<std::int64_t>(kPixels));
        const std::size_t across = kSide / kTile;
        for (std::size_t t = 0; t < across * across; ++t) {
            const auto& tile = tiles[random() % kDistinct];
            const unsigned form = static_cast<unsigned>(random() % 4);
            for (std::size_t r = 0; r < kTile; ++r) {
                for (std::size_t c = 0; c < kTile; ++c) {
                    const std::size_t fr = (form & 2) != 0 ? kTile - 1 - r : r,
                                      fc = (form & 1) != 0 ? kTile - 1 - c : c;
                    buffer[(t / across * kTile + r) * kSide + t % across * kTile + c] = tile[fr * kTile + fc];
                }
            }
        }
        return buffer;
    }();
    return picture;
}

void Floor(benchmark::State& state) {
    const ByteBuffer& picture = RandomPicture();
    const auto outputBytes = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        std::optional<ByteBuffer> out = MakeZeroedBuffer(static_cast<std::int64_t>(outputBytes));
        std::memcpy(out->data(), picture.data(), outputBytes);
        std::uint64_t rest = 0;
        for (std::size_t at = outputBytes; at < kPixels; at += 8) {
            std::uint64_t word;
            std::memcpy(&word, picture.data() + at, 8);
            rest |= word;
        }
        benchmark::DoNotOptimize(rest);
        benchmark::DoNotOptimize(out->data());
        benchmark::ClobberMemory();
    }
}

void Mask(benchmark::State& state) {
    const ByteBuffer& picture = RandomPicture();
    for (auto _ : state) {
        auto mask = cli::EncodeMask(picture, kSide, kSide, cli::MaskForm::Normal, 1);
        benchmark::DoNotOptimize(mask->buffer.data());
        benchmark::ClobberMemory();
    }
}

void Sprites(benchmark::State& state) {
    const ByteBuffer& picture = RandomPicture();
    const cli::SpriteLayout layout{static_cast<int>(state.range(0)), state.range(1) != 0, true, std::nullopt};
    for (auto _ : state) {
        auto sprites = cli::EncodeSprites(picture, kSide, kSide, layout);
        benchmark::DoNotOptimize(sprites->buffer.data());
        benchmark::ClobberMemory();
    }
}

void Chunky(benchmark::State& state) {
    const ByteBuffer& picture = RandomPicture();
    const int depth = static_cast<int>(state.range(0));
    for (auto _ : state) {
        auto chunky = cli::EncodeChunky(picture, depth);
        benchmark::DoNotOptimize(chunky->buffer.data());
        benchmark::ClobberMemory();
    }
}

void DepthScan(benchmark::State& state) {
    const ByteBuffer& picture = RandomPicture();
    for (auto _ : state) {
        benchmark::DoNotOptimize(cli::PlanesNeeded(picture));
    }
}

void PlainTiles(benchmark::State& state) {
    const ByteBuffer& picture = TiledPicture();
    for (auto _ : state) {
        auto tiles = tileconv::SequenceTilesOfSide(16, picture, kSide, kSide);
        benchmark::DoNotOptimize(tiles->buffer.data());
        benchmark::ClobberMemory();
    }
}

void TileMap(benchmark::State& state) {
    const ByteBuffer& picture = TiledPicture();
    const bool flips = state.range(0) != 0;
    for (auto _ : state) {
        auto map = cli::EncodeTileMap(picture, kSide, kSide, 16, flips);
        if (!std::holds_alternative<cli::TileMap>(map)) {
            state.SkipWithError("the tile map failed");
            break;
        }
        benchmark::DoNotOptimize(std::get<cli::TileMap>(map).map.buffer.data());
        benchmark::ClobberMemory();
    }
}

}  // namespace

// Floors: the mask (1/8 of the picture), sprites (1/4, attached 1/2, plus
// a few words), chunky 2, 4 and 8 bits (1/4, 1/2, all of it).
BENCHMARK(Floor)->Arg(kPixels / 8)->Arg(kPixels / 4)->Arg(kPixels / 2)->Arg(kPixels)->Unit(benchmark::kMillisecond);
BENCHMARK(Mask)->Unit(benchmark::kMillisecond);
BENCHMARK(Sprites)->Args({16, 0})->Args({64, 0})->Args({16, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(Chunky)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(DepthScan)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainTiles)->Unit(benchmark::kMillisecond);
BENCHMARK(TileMap)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
#if defined(__GLIBC__)
    // Every buffer of these sizes comes from fresh pages, in the outputs and their floors alike.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 28);
#endif
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
