// The web build has no files of the system: the page hands each picture's
// name and bytes to the conversion and takes the outputs' bytes back, one
// picture a call. The files an option names (the palette of --remap) are
// put by the page into the module's memory file system under the names it
// shows, and read from there. What the command line needs of a picture's
// name is its BaseName, formed as the web dialog programs form it, and its
// folded case.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "bmpconv/fault_text.h"
#include "bmpconv/system_files.h"
#include "core/paths.h"
#include "platform/web/web_platform.h"

namespace bmpconv::cli {

namespace {

struct FileClose {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using OpenFile = std::unique_ptr<std::FILE, FileClose>;

class MemoryFile final : public SourceFile {
public:
    MemoryFile(OpenFile file, std::uint64_t length) : file_(std::move(file)), length_(length) {}
    std::uint64_t Length() override { return length_; }
    bool ReadExactly(std::span<std::uint8_t> destination) override {
        return std::fread(destination.data(), 1, destination.size(), file_.get()) == destination.size();
    }

private:
    OpenFile file_;
    std::uint64_t length_;
};

}  // namespace

std::string SystemErrorText() { return std::strerror(errno); }

LoadedSource LoadSource(std::string_view path) {
    const std::string name(path);
    OpenFile file(std::fopen(name.c_str(), "rb"));
    if (!file || std::fseek(file.get(), 0, SEEK_END) != 0) {
        return {{}, SystemErrorText()};
    }
    const long length = std::ftell(file.get());
    if (length < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) {
        return {{}, SystemErrorText()};
    }
    const auto size = static_cast<std::uint64_t>(length);
    LoadedSource loaded{LoadOpenedSource(std::make_unique<MemoryFile>(std::move(file), size)), {}};
    if (loaded.load.outcome == LoadOutcome::FileError) {
        loaded.reason = FileErrorReason(size, {});
    }
    return loaded;
}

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
