// The palette rules on a colour picture of 32 colours, beside two floors:
// memcpy of the colour form (one read of every byte), and the PNG library
// decoding the same picture, saved as an RGB PNG, to that colour form. The
// rules' share of a truecolour conversion is the first over the third.
#include <benchmark/benchmark.h>

#include <spng.h>

#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "bmpconv/colour_palette.h"

namespace {

using namespace bmpconv;

// Holds one test picture in two forms: four bytes a pixel with alpha 255, and a finished RGB PNG
// of the same pixels. The rules and the memcpy floor read the first and the decoder reads the
// second, so the two must describe the same pixels for the times to be set against each other.
struct ColourPicture {
    std::vector<std::uint8_t> rgba;
    std::vector<std::uint8_t> png;
};

// Runs of 1 to 8 pixels, each of one of 32 colours, as drawn pictures have.
const ColourPicture& PictureOf(std::uint32_t width, std::uint32_t height) {
    // Kept for the whole run, so that the three benchmarks share one picture per size. They fetch
    // it before their timed loops, which keeps the building and PNG encoding out of the results.
    static std::map<std::pair<std::uint32_t, std::uint32_t>, std::unique_ptr<ColourPicture>> pictures;
    auto& slot = pictures[{width, height}];
    if (slot) {
        return *slot;
    }
    slot = std::make_unique<ColourPicture>();
    // The fixed seed gives the same picture on every run, so that times from separate runs can be
    // compared.
    std::mt19937 random(32);
    std::vector<std::uint32_t> colours(32);
    for (std::uint32_t& c : colours) c = random() & 0xFFFFFF;
    const std::size_t pixels = std::size_t{width} * height;
    slot->rgba.resize(pixels * 4);
    std::vector<std::uint8_t> rgb(pixels * 3);
    for (std::size_t at = 0; at < pixels;) {
        const std::uint32_t c = colours[random() % 32];
        // Only this inner loop moves at forward, and a run is at least 1, so the outer loop ends.
        // A run may cross a row end and is cut at the last pixel: a run of 8 with 3 pixels left
        // writes 3.
        for (std::size_t run = 1 + random() % 8; run > 0 && at < pixels; --run, ++at) {
            // Colour 0x123456 becomes 0x12, 0x34, 0x56, 255. The RGB copy takes the first three of
            // these bytes, so one array serves both forms.
            const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                                           static_cast<std::uint8_t>(c), 255};
            std::memcpy(&slot->rgba[at * 4], bytes, 4);
            std::memcpy(&rgb[at * 3], bytes, 3);
        }
    }
    spng_ctx* encoder = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(encoder, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr header{};
    header.width = width;
    header.height = height;
    header.bit_depth = 8;
    header.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    spng_set_ihdr(encoder, &header);
    // Finalizing writes the PNG's closing chunk, without which the buffer would not be a whole
    // file.
    if (spng_encode_image(encoder, rgb.data(), rgb.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) != 0) {
        std::abort();
    }
    std::size_t length = 0;
    int error = 0;
    auto* png = static_cast<std::uint8_t*>(spng_get_png_buffer(encoder, &length, &error));
    slot->png.assign(png, png + length);
    // libspng hands the encoded buffer over to the caller, so it is freed here, after the copy
    // into the slot.
    std::free(png);
    spng_ctx_free(encoder);
    return *slot;
}

ByteBuffer CopyOf(const std::vector<std::uint8_t>& bytes) {
    ByteBuffer buffer = *MakeZeroedBuffer(static_cast<std::int64_t>(bytes.size()));
    std::memcpy(buffer.data(), bytes.data(), bytes.size());
    return buffer;
}

void IndexColours(benchmark::State& state) {
    const auto width = static_cast<std::uint32_t>(state.range(0));
    const auto height = static_cast<std::uint32_t>(state.range(1));
    const ColourPicture& source = PictureOf(width, height);
    // Five planes give 2^5 = 32 indexes, enough for the at most 32 colours that PictureOf draws.
    const cli::ColourRules rules{cli::TopFourBits(), std::nullopt, cli::PlanesLimit(5)};
    for (auto _ : state) {
        // IndexColours consumes the picture it is given, so each pass needs a new copy, made while
        // the clock is stopped.
        state.PauseTiming();
        cli::Picture picture;
        picture.width = width;
        picture.height = height;
        picture.rgba = CopyOf(source.rgba);
        state.ResumeTiming();
        cli::PictureOutcome indexed = cli::IndexColours(std::move(picture), rules);
        if (!std::holds_alternative<cli::Picture>(indexed)) {
            state.SkipWithError("the picture did not fit");
        }
        benchmark::DoNotOptimize(indexed);
    }
    // All three benchmarks count the bytes of the colour form, 8192 x 8192 x 4 = 268,435,456 a
    // pass at the large size, so their rates compare directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.rgba.size()));
}

void MemcpyColourForm(benchmark::State& state) {
    const ColourPicture& source =
        PictureOf(static_cast<std::uint32_t>(state.range(0)), static_cast<std::uint32_t>(state.range(1)));
    for (auto _ : state) {
        // The buffer is made inside the timed loop, so the floor includes the cost of a fresh
        // destination.
        ByteBuffer copy = *MakeZeroedBuffer(static_cast<std::int64_t>(source.rgba.size()));
        std::memcpy(copy.data(), source.rgba.data(), source.rgba.size());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.rgba.size()));
}

void DecodePngToColourForm(benchmark::State& state) {
    const ColourPicture& source =
        PictureOf(static_cast<std::uint32_t>(state.range(0)), static_cast<std::uint32_t>(state.range(1)));
    for (auto _ : state) {
        ByteBuffer rgba = *MakeZeroedBuffer(static_cast<std::int64_t>(source.rgba.size()));
        spng_ctx* decoder = spng_ctx_new(0);
        spng_set_png_buffer(decoder, source.png.data(), source.png.size());
        // The PNG has no transparency, so the decoder fills alpha with 255 and yields the same
        // bytes as the colour form.
        if (spng_decode_image(decoder, rgba.data(), rgba.size(), SPNG_FMT_RGBA8, 0) != 0) {
            state.SkipWithError("the PNG did not decode");
        }
        spng_ctx_free(decoder);
        benchmark::DoNotOptimize(rgba.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.rgba.size()));
}

}  // namespace

// The arguments are width, then height. Real time measures the wall clock, so work done on other
// threads would count too.
BENCHMARK(IndexColours)->Args({8192, 8192})->Args({320, 256})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MemcpyColourForm)->Args({8192, 8192})->Args({320, 256})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DecodePngToColourForm)->Args({8192, 8192})->Args({320, 256})->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
