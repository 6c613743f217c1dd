#include <vector>

#include "bmpconv/system_files.h"
#include "core/messages.h"
#include "core/paths.h"
#include "platform/posix/atomic_outputs.h"
#include "platform/posix/posix_files.h"

namespace bmpconv::cli {

SourceLoad LoadSource(std::string_view path) { return LoadOpenedSource(posix::OpenSourceFile(path)); }

Fault WriteOutputs(std::string_view folder, std::span<const OutputToWrite> outputs) {
    std::vector<posix::NamedOutput> named;
    named.reserve(outputs.size());
    for (const OutputToWrite& output : outputs) {
        named.push_back({output.name, output.bytes});
    }
    switch (posix::WriteOutputsAtomically(folder, named)) {
        case posix::OutputsWritten::All:
            return std::nullopt;
        case posix::OutputsWritten::CannotWrite:
            return messages::kCannotWriteFile;
        case posix::OutputsWritten::CannotCreate:
            break;
    }
    return messages::kCannotCreateFile;
}

std::string BaseNameOf(std::string_view path) { return TakeBaseName(path, kPosixPaths); }

}  // namespace bmpconv::cli
