// Process entry point of the Windows build: a GUI program with no console.
// The command line is not read.
#include "core/program.h"
#include "platform/win32/win32_common.h"
#include "platform/win32/win32_platform.h"

int WINAPI WinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, LPSTR /*commandLine*/, int /*show*/) {
    bmpconv::win32::Win32Platform platform;
    bmpconv::StartProgram(platform);
}
