// One whole planeconv conversion of a bitmap on disk, with the dialogs
// answered by a script: load, checks, work buffer, 8 planes, the data file
// and the 12-bit palette file, through the real POSIX file steps. The
// benchmark driver runs it as a child process to time it and read its peak
// memory. Usage: conversion_bench SOURCE.bmp OUTPUT_FOLDER
#include <cstdio>
#include <fstream>
#include <string>

#include "planeconv/profile.h"
#include "tests/support/scripted_platform.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: conversion_bench SOURCE.bmp OUTPUT_FOLDER\n");
        return 2;
    }
    const std::string folder = argv[2];
    bmpconv::testing::ScriptedPlatform platform;
    platform.realFiles = true;
    platform.answers = {argv[1], "8", folder + "/bitplanes.bin", "12", folder + "/12bit_palette.bin"};
    bmpconv::ConvertOneFile(bmpconv::planeconv::Profile(), platform);
    if (platform.LastCall().text != "Done!\r") {
        std::fprintf(stderr, "the conversion ended with: %s\n", platform.LastCall().text.c_str());
        return 1;
    }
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
