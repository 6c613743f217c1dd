// Path rules shared by the run and by both platform layers' file dialogs.
// The platform supplies its PathConvention; the rules are written once here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/converter.h"

namespace bmpconv {

// The chosen file's name without its folder, cut before its first ".".
// A leading double quote is dropped, and the name is cut at any later one.
[[nodiscard]] std::string TakeBaseName(std::string_view path, PathConvention paths);

// A file dialog's default file, split at its last folder separator.
struct DefaultFileParts {
    std::string initialFolder;  // empty: the dialog chooses its own
    std::string proposedName;   // empty: the name field starts empty
};

// The proposed name is dropped when it is empty or holds a control
// character or one the convention forbids.
[[nodiscard]] DefaultFileParts SplitDefaultFile(std::string_view defaultFile, PathConvention paths);

// One entry of a dialog's file-type list.
struct FileFilter {
    std::string description;
    std::string pattern;
};

// "description|pattern|description|pattern..." as pairs. A trailing
// description without its pattern is dropped.
[[nodiscard]] std::vector<FileFilter> ParseFileFilters(std::string_view pattern);

}  // namespace bmpconv
