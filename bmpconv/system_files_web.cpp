// The web build has no files of the system: the page hands each picture's
// name and bytes to the conversion and takes the outputs' bytes back, one
// picture a call. What the command line needs of a name is its BaseName,
// formed as the web dialog programs form it, and its folded case.
#include <cctype>

#include "bmpconv/system_files.h"
#include "core/paths.h"
#include "platform/web/web_platform.h"

namespace bmpconv::cli {

std::string BaseNameOf(std::string_view path) { return TakeBaseName(path, web::kWebPaths); }

// ASCII letters only: a command line of the page has one FILE, so no two
// names are compared here (the page compares its pictures' outputs itself).
std::string FoldedCase(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return folded;
}

}  // namespace bmpconv::cli
