// The seam between a program and a platform layer, and what a new platform
// layer must supply.
//
// Who defines what:
//   - Each program (planeconv/main.cpp, tileconv/main.cpp) defines
//     StartProgram: it builds its ConverterProfile and hands it to
//     RunConversion together with the platform it is given.
//   - Each platform layer (platform/<name>/main.cpp) defines the process
//     entry point (main, WinMain, ...): it makes its Platform and calls
//     StartProgram once. It reads no command line and no environment.
//
// A platform layer supplies, in platform/<name>/ (chosen by the CMake cache
// option BMPCONV_PLATFORM):
//   1. an implementation of Platform (core/converter.h): the four dialogs,
//      the file steps, its path convention and EndRun;
//   2. AllocateZeroedPages and FreePages (core/page_memory.h), as the
//      library bmpconv_page_memory (platform/posix/ has one for POSIX
//      systems, which a layer may build on with bmpconv_add_posix_layer());
//   3. the entry point above, as the library bmpconv_platform that each
//      program links.
#pragma once

#include "core/converter.h"

namespace bmpconv {

[[noreturn]] void StartProgram(Platform& platform);

}  // namespace bmpconv
