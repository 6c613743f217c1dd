// bmpconv's decoders on one 8192 x 8192 picture of 32 colours held in
// memory: the dialog programs' 8-bit BMP, ILBM (5 planes, ByteRun1 and
// uncompressed), PBM and an RGB PNG (beside libspng decoding it alone), so
// that each decoder's own time is seen apart from the file work and the
// conversion.
#include <benchmark/benchmark.h>
#include <spng.h>

#include <memory>

#include "bmpconv/decode_picture.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/picture_files.h"
#include "tests/support/png_fixture.h"

namespace {

using namespace bmpconv;

constexpr std::uint16_t kSide = 8192;

// Makes the pixels once, on first use. The builders below all start from them, so each decoder is
// given the same picture.
const std::vector<std::uint8_t>& Indexes() {
    static const std::vector<std::uint8_t> indexes = [] {
        std::vector<std::uint8_t> values(std::size_t{kSide} * kSide);
        std::uint32_t state = 12345;
        for (std::uint8_t& value : values) {
            // The product wraps modulo 2^32, as unsigned arithmetic defines. The top five bits are
            // taken because the low bits of such a generator repeat after short periods.
            state = state * 1664525U + 1013904223U;
            value = static_cast<std::uint8_t>(state >> 27);  // 0 to 31
        }
        return values;
    }();
    return indexes;
}

// The timed loop shared by bmpconv's decoders. Callers build the file beforehand, so that only
// decoding and releasing the outcome are timed. A refusal returns at once, before a rate is set.
void Decode(benchmark::State& state, const Bytes& file) {
    for (auto _ : state) {
        cli::DecodeOutcome outcome = cli::DecodePicture(file);
        benchmark::DoNotOptimize(outcome);
        if (!std::holds_alternative<cli::DecodedPicture>(outcome)) {
            state.SkipWithError("refused");
            return;
        }
    }
    // Counts one byte a pixel whatever the file's size or format, so the rates compare by pixels.
    // The cast comes first because 32 passes of 67,108,864 pixels already reach 2^31, too many for
    // an int.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kSide * kSide);
}

void DecodeDialogBitmap(benchmark::State& state) {
    // Static, because the benchmark library may call this function several times while it settles
    // the number of passes.
    static const Bytes file = testing::BuildBitmap({.width = kSide, .height = kSide, .topDownPixels = Indexes()});
    Decode(state, file);
}

// Five planes hold the indexes 0 to 31, while the chunky form takes eight. The colour map's 96
// bytes are 32 entries of three bytes, all alike, since the picture's variety lies in its indexes.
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
    // Differs from the ByteRun1 file only in the compression argument, so the gap between the two
    // times comes from the packing.
    static const Bytes file = Iff(false, 0);
    Decode(state, file);
}

void DecodePbmByteRun1(benchmark::State& state) {
    static const Bytes file = Iff(true, 1);
    Decode(state, file);
}

// The picture in 32 colours as an RGB PNG, deflated at the library's default.
const Bytes& RgbPng() {
    static const Bytes png = [] {
        std::vector<std::uint8_t> rgb;
        rgb.reserve(std::size_t{kSide} * kSide * 3);
        for (const std::uint8_t index : Indexes()) {
            // Index 31 gives 248, 100 and 123, the last being 1147 cut to its low byte. Red alone
            // differs for each index, so the 32 indexes stay 32 colours.
            rgb.insert(rgb.end(), {static_cast<std::uint8_t>(index * 8), static_cast<std::uint8_t>(255 - index * 5),
                                   static_cast<std::uint8_t>(index * 37)});
        }
        // Colour type 2 is truecolour, so the field for indexes carries three bytes a pixel here.
        return *testing::MakePng({.width = kSide, .height = kSide, .bitDepth = 8, .colourType = 2,
                                  .topDownIndexes = rgb});
    }();
    return png;
}

void DecodeRgbPng(benchmark::State& state) { Decode(state, RgbPng()); }

// libspng alone, the whole picture to RGBA into a buffer of the same kind.
void SpngAloneToRgba(benchmark::State& state) {
    const Bytes& png = RgbPng();
    for (auto _ : state) {
        // A new context for each pass, since a libspng context decodes a single image. The smart
        // pointer also frees it on the early return.
        const std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> context(spng_ctx_new(0), &spng_ctx_free);
        spng_set_png_buffer(context.get(), png.data(), png.size());
        std::size_t size = 0;
        spng_decoded_image_size(context.get(), SPNG_FMT_RGBA8, &size);
        std::optional<ByteBuffer> rgba = MakeZeroedBuffer(static_cast<std::int64_t>(size));
        if (!rgba || spng_decode_image(context.get(), rgba->data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) != 0) {
            state.SkipWithError("libspng refused it");
            return;
        }
        benchmark::DoNotOptimize(rgba->data());
    }
}

BENCHMARK(DecodeRgbPng)->Unit(benchmark::kMillisecond);
BENCHMARK(SpngAloneToRgba)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeDialogBitmap)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeIlbmByteRun1)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeIlbmUncompressed)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodePbmByteRun1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
