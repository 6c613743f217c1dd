// Process entry point of the terminal build: the command line and the
// environment are not read.
#include "platform/terminal/terminal_platform.h"

int main() {
    bmpconv::terminal::TerminalPlatform platform;
    bmpconv::StartProgram(platform);
}
