#include <algorithm>

#include "bmpconv/system_files.h"
#include "core/paths.h"
#include "platform/win32/win32_atomic_outputs.h"
#include "platform/win32/win32_platform.h"

namespace bmpconv::cli {

SourceLoad LoadSource(std::string_view path) {
    // The dialog programs' own open: GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING.
    win32::Win32Platform files;
    return LoadOpenedSource(files.OpenSourceFile(path));
}

struct OutputFolder::Opened {
    std::string path;
};

OutputFolder::OutputFolder(std::string_view path, std::size_t /*fileCount*/)
    : opened_(std::make_unique<Opened>(Opened{std::string(path)})) {}
OutputFolder::~OutputFolder() = default;

OutputsWritten WriteOutputs(OutputFolder& folder, std::span<const NamedOutput> outputs) {
    return win32::WriteOutputsAtomically(folder.Folder().path, outputs);
}

void KeepFreedMemoryForReuse() {}  // the system's heap keeps freed blocks on its own

std::string BaseNameOf(std::string_view path) {
    // The dialogs give backslashes only; a command line may hold either.
    std::string backslashed(path);
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    return TakeBaseName(backslashed, kWindowsPaths);
}

}  // namespace bmpconv::cli
