// bmpconv's decoders on one 8192 x 8192 picture of 32 colours held in
// memory: the dialog programs' 8-bit BMP, ILBM (5 planes, ByteRun1 and
// uncompressed) and PBM, so that each decoder's own time is seen apart
// from the file work and the conversion.
#include <benchmark/benchmark.h>

#include "bmpconv/decode_picture.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/picture_files.h"

namespace {

using namespace bmpconv;

constexpr std::uint16_t kSide = 8192;

const std::vector<std::uint8_t>& Indexes() {
    static const std::vector<std::uint8_t> indexes = [] {
        std::vector<std::uint8_t> values(std::size_t{kSide} * kSide);
        std::uint32_t state = 12345;
        for (std::uint8_t& value : values) {
            state = state * 1664525U + 1013904223U;
            value = static_cast<std::uint8_t>(state >> 27);  // 0 to 31
        }
        return values;
    }();
    return indexes;
}

void Decode(benchmark::State& state, const Bytes& file) {
    for (auto _ : state) {
        cli::DecodeOutcome outcome = cli::DecodePicture(file);
        benchmark::DoNotOptimize(outcome);
        if (!std::holds_alternative<cli::DecodedPicture>(outcome)) {
            state.SkipWithError("refused");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kSide * kSide);
}

void DecodeDialogBitmap(benchmark::State& state) {
    static const Bytes file = testing::BuildBitmap({.width = kSide, .height = kSide, .topDownPixels = Indexes()});
    Decode(state, file);
}

Bytes Iff(bool chunky, std::uint8_t compression) {
    return testing::BuildIff({.chunky = chunky, .width = kSide, .height = kSide,
                              .planes = static_cast<std::uint8_t>(chunky ? 8 : 5), .compression = compression,
                              .colourMap = Bytes(96, 7), .topDownIndexes = Indexes()});
}

void DecodeIlbmByteRun1(benchmark::State& state) {
    static const Bytes file = Iff(false, 1);
    Decode(state, file);
}

void DecodeIlbmUncompressed(benchmark::State& state) {
    static const Bytes file = Iff(false, 0);
    Decode(state, file);
}

void DecodePbmByteRun1(benchmark::State& state) {
    static const Bytes file = Iff(true, 1);
    Decode(state, file);
}

BENCHMARK(DecodeDialogBitmap)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeIlbmByteRun1)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeIlbmUncompressed)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodePbmByteRun1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
