// Entry point of the web build, called once the page has loaded the module.
// There is no command line and no environment to read.
#include "core/program.h"
#include "platform/web/web_platform.h"

int main() {
    static bmpconv::web::WebPlatform platform;  // outlives main: the run goes on after it unwinds
    bmpconv::StartProgram(platform);
}
