// Process entry point of the terminal build: the command line and the
// environment are not read.
#include "core/program.h"
#include "platform/terminal/terminal_platform.h"

int main() {
    bmpconv::terminal::TerminalPlatform platform;
    bmpconv::StartProgram(platform);
}
