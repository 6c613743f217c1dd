/*
 * Loads, decodes and describes one file after another, printing each result before the next file
 * is loaded. Describe turns every failure it meets into a text, so the printing loop needs only
 * one flag to choose the stream.
 */
#include "bmpconv/info_command.h"

#include <variant>

#include "bmpconv/decode_picture.h"
#include "bmpconv/fault_text.h"
#include "bmpconv/picture_info.h"
#include "bmpconv/pipeline.h"
#include "bmpconv/system_files.h"
#include "core/messages.h"

namespace bmpconv::cli {

namespace {

struct Described {
    bool read = false;
    std::string text;  // the line, or the fault's text without "\r"
};

Described Describe(const std::string& path) {
    LoadedSource source = LoadSource(path);
    if (source.load.outcome == LoadOutcome::FileError) {
        return {false, WithFound(messages::kFileError, source.reason)};
    }
    if (source.load.outcome == LoadOutcome::NotOpened) {
        return {false, WithFound(messages::kNoSourceFile, source.reason)};
    }
    DecodeOutcome decoded = DecodePicture(source.load.bytes);
    // Drops the file's bytes once the picture is decoded, so that both are not held while the line
    // is made.
    source.load.bytes = ByteBuffer();
    if (std::string* fault = std::get_if<std::string>(&decoded)) {
        return {false, std::move(*fault)};
    }
    std::optional<std::string> line = DescribePicture(std::get<DecodedPicture>(decoded));
    // An empty result is reported as a lack of work memory.
    if (!line) {
        return {false, WithoutReturn(messages::kNoWorkBuffer)};
    }
    return {true, std::move(*line)};
}

}  // namespace

int DescribeFiles(std::span<const std::string> files, std::FILE* out, std::FILE* errors) {
    int status = 0;
    for (const std::string& path : files) {
        const Described described = Describe(path);
        if (described.read) {
            std::fprintf(out, "%s: %s\n", Shown(path).c_str(), described.text.c_str());
        } else {
            std::fprintf(errors, "bmpconv: %s: %s\n", Shown(path).c_str(), described.text.c_str());
            // Never set back to 0: one failed file decides the status, yet the files after it are
            // still described.
            status = 1;
        }
    }
    return status;
}

}  // namespace bmpconv::cli
