/*
 * Cuts path and pattern text into the pieces that the run and the file dialogs need. The functions
 * keep no state and return their own copies, so results outlive the text passed in.
 */
#include "core/paths.h"

namespace bmpconv {

std::string TakeBaseName(std::string_view path, PathConvention paths) {
    std::string_view name = path;
    if (!name.empty() && name.front() == '"') {
        name.remove_prefix(1);
    }
    // The folder goes before the cut at the dot, so a dot in a folder name does no harm. With
    // backslash as separator, "C:\my.art\hero.v2.bmp" in quotes becomes hero.v2.bmp with its
    // closing quote, then hero.
    if (const auto separator = name.rfind(paths.folderSeparator); separator != name.npos) {
        name.remove_prefix(separator + 1);
    }
    if (const auto quote = name.find('"'); quote != name.npos) {
        name = name.substr(0, quote);
    }
    if (const auto dot = name.find('.'); dot != name.npos) {
        name = name.substr(0, dot);
    }
    return std::string(name);
}

namespace {

bool IsUsableName(std::string_view name, PathConvention paths) {
    if (name.empty()) {
        return false;
    }
    for (const char c : name) {
        // Where char is signed, bytes from 0x80 up are negative; without the cast they would count
        // as control characters and refuse non-ASCII names.
        if (static_cast<unsigned char>(c) < 0x20 ||
            paths.forbiddenNameCharacters.find(c) != std::string_view::npos) {
            return false;
        }
    }
    return true;
}

}  // namespace

DefaultFileParts SplitDefaultFile(std::string_view defaultFile, PathConvention paths) {
    DefaultFileParts parts;
    std::string_view name = defaultFile;
    if (const auto separator = defaultFile.rfind(paths.folderSeparator);
        separator != defaultFile.npos) {
        parts.initialFolder = std::string(defaultFile.substr(0, separator));
        name = defaultFile.substr(separator + 1);
    }
    if (IsUsableName(name, paths)) {
        parts.proposedName = std::string(name);
    }
    return parts;
}

std::vector<FileFilter> ParseFileFilters(std::string_view pattern) {
    std::vector<std::string_view> fields;
    while (true) {
        const auto bar = pattern.find('|');
        fields.push_back(pattern.substr(0, bar));
        if (bar == pattern.npos) {
            break;
        }
        pattern.remove_prefix(bar + 1);
    }
    std::vector<FileFilter> filters;
    // A pair needs both fields, so "a|b|c" yields one filter and an empty pattern none.
    for (std::size_t i = 0; i + 1 < fields.size(); i += 2) {
        filters.push_back({std::string(fields[i]), std::string(fields[i + 1])});
    }
    return filters;
}

}  // namespace bmpconv
