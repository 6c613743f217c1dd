// The web build has no files of the system: the page hands each picture's
// name and bytes to the conversion and takes the outputs' bytes back. What
// the command line needs of a name is its BaseName, formed as the web
// dialog programs form it.
#include "bmpconv/system_files.h"
#include "core/paths.h"
#include "platform/web/web_platform.h"

namespace bmpconv::cli {

std::string BaseNameOf(std::string_view path) { return TakeBaseName(path, web::kWebPaths); }

}  // namespace bmpconv::cli
