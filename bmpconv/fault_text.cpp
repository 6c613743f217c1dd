/*
 * Builds the pieces of one-line fault messages: names with control characters escaped, and short
 * findings that WithFound puts in parentheses after a fault's text. An empty finding means there
 * is nothing to add.
 */
#include "bmpconv/fault_text.h"

#include <cstdio>

#include "bmpconv/pipeline.h"
#include "bmpconv/system_files.h"
#include "core/messages.h"
#include "core/run_steps.h"

namespace bmpconv::cli {

std::string Shown(std::string_view name) {
    std::string shown;
    for (const char c : name) {
        // As an unsigned byte, a character from 0x80 up is not taken for a control character, so
        // UTF-8 names pass unchanged; 0x1B becomes \x1B.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            shown += "\\n";
        } else if (c == '\r') {
            shown += "\\r";
        } else if (c == '\t') {
            shown += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        } else {
            shown += c;
        }
    }
    return shown;
}

std::string WithFound(std::string_view text, std::string_view found) {
    std::string line = WithoutReturn(text);
    if (!found.empty()) {
        line += " (" + std::string(found) + ")";
    }
    return line;
}

std::string WidthFound(std::int32_t width) { return "width " + std::to_string(width); }

std::string TileGridFound(int side, std::int32_t width, std::int32_t height) {
    std::string found;
    // With side 16, 20 by 12 names both sides, 32 by 12 gives "height 12", and 32 by 16 gives
    // nothing.
    if (width % side != 0) {
        found = "width " + std::to_string(width);
    }
    if (height % side != 0) {
        found += (found.empty() ? "height " : ", height ") + std::to_string(height);
    }
    return found;
}

std::string FileErrorReason(std::uint64_t length, std::string readError) {
    // The length is judged first, so an empty or oversized file is reported as such even when
    // `readError` has text.
    if (length == 0) {
        return "empty";
    }
    if (length >= kSourceLengthLimit) {
        return std::to_string(length) + " bytes, 2 GiB or more";
    }
    return readError.empty() ? "read cut short" : readError;
}

}  // namespace bmpconv::cli
