// One whole planeconv conversion of a bitmap on disk, with the dialogs
// answered by a script: load, checks, work buffer, 8 planes, the data file
// and the 12-bit palette file, through the real POSIX file steps. The
// benchmark driver runs it as a child process to time it and read its peak
// memory.
//
// With --io-only it does everything but the conversion: it loads the file,
// makes the work and destination buffers, and saves a data file and a
// palette file of the same sizes, through the run's own load and save
// steps. That is the floor that no conversion of this file on this machine
// can go below.
//
// Usage: conversion_bench [--io-only] SOURCE.bmp OUTPUT_FOLDER
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "core/buffer.h"
#include "core/run_steps.h"
#include "core/source_bitmap.h"
#include "planeconv/profile.h"
#include "simd/simd.h"
#include "tests/support/scripted_platform.h"

namespace {

using namespace bmpconv;

bool Convert(const std::string& source, const std::string& folder) {
    testing::ScriptedPlatform platform;
    platform.realFiles = true;
    platform.answers = {source, "8", folder + "/bitplanes.bin", "12", folder + "/12bit_palette.bin"};
    ConvertOneFile(planeconv::Profile(), platform);
    if (platform.LastCall().text != "Done!\r") {
        std::fprintf(stderr, "the conversion ended with: %s\n", platform.LastCall().text.c_str());
        return false;
    }
    return true;
}

bool FileWorkOnly(const std::string& source, const std::string& folder) {
    testing::ScriptedPlatform platform;
    platform.realFiles = true;
    platform.answers = {folder + "/bitplanes.bin", folder + "/12bit_palette.bin"};
    SourceLoad load = LoadSourceFile(platform, source);
    if (load.outcome != LoadOutcome::Loaded) {
        return false;
    }
    SourceImage image;
    image.fileBytes = std::move(load.bytes);
    if (CheckSourceImage(image)) {
        return false;
    }
    const std::int64_t pixels = std::int64_t{image.width} * image.height;
    std::optional<ByteBuffer> work = MakeZeroedBuffer(pixels);
    std::optional<ByteBuffer> destination = MakeZeroedBuffer(pixels);
    return work && destination && SaveOutputFile(platform, "", "", *destination) &&
           SaveOutputFile(platform, "", "", ByteView(*work).first(512));
}

}  // namespace

int main(int argc, char** argv) {
    const bool ioOnly = argc == 4 && std::string_view(argv[1]) == "--io-only";
    if (argc != 3 && !ioOnly) {
        std::fprintf(stderr, "usage: conversion_bench [--io-only] SOURCE.bmp OUTPUT_FOLDER\n");
        return 2;
    }
    const std::string source = argv[argc - 2];
    const std::string folder = argv[argc - 1];
    if (!(ioOnly ? FileWorkOnly(source, folder) : Convert(source, folder))) {
        return 1;
    }
    std::printf("simd_path=%s\n", std::string(simd::NameOf(simd::BestPath())).c_str());
    // The peak resident memory of this program alone (from exec on), for
    // the driver: its own rusage would include the forked parent's pages.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) {
            std::printf("peak_kib=%s\n", line.substr(6).c_str());
        }
    }
    return 0;
}
