/*
 * Turns option words and a picture's bytes into named outputs: it builds an argument list, has the
 * command-line reader check it, loads the source and converts it. A step that fails ends the call
 * early with a result that carries just an outcome and a text.
 */
#include "platform/web/page_conversion.h"

#include "bmpconv/command_line.h"
#include "bmpconv/fault_text.h"
#include "bmpconv/pipeline.h"
#include "bmpconv/system_files.h"
#include "core/messages.h"
#include "core/run_steps.h"

namespace bmpconv::web {

namespace {

PageConversion Failed(PageConversion::Outcome outcome, std::string text) {
    PageConversion result;
    result.outcome = outcome;
    result.text = std::move(text);
    return result;
}

}  // namespace

PageConversion ConvertForPage(std::span<const std::string> words, std::string_view fileName,
                              std::unique_ptr<SourceFile> source) {
    // The FILE after "--", so that a name that begins with "-" is a name.
    std::vector<const char*> argv{"bmpconv"};
    // The pointers borrow from words and file, so both must stay unchanged while argv is in use.
    // The words planes, -d, 4 with the file a.bmp give bmpconv, planes, -d, 4, --, a.bmp.
    for (const std::string& word : words) {
        argv.push_back(word.c_str());
    }
    const std::string file(fileName);
    argv.push_back("--");
    argv.push_back(file.c_str());
    const cli::CommandLine line = cli::ReadCommandLine(static_cast<int>(argv.size()), argv.data(), 1);
    if (line.action != cli::CommandLine::Action::Convert) {
        return Failed(PageConversion::Outcome::UsageError,
                      line.text.empty() ? "not a conversion" : line.text);
    }

    // Loaded and named as bmpconv loads and names a file.
    const std::uint64_t length = source ? source->Length() : 0;
    // The length is taken before this move, which leaves source null; the file error text still
    // needs it.
    SourceLoad load = LoadOpenedSource(std::move(source));
    if (load.outcome == LoadOutcome::FileError) {
        return Failed(PageConversion::Outcome::Fault,
                      cli::WithFound(messages::kFileError, cli::FileErrorReason(length, {})));
    }
    if (load.outcome == LoadOutcome::NotOpened) {
        return Failed(PageConversion::Outcome::Fault, cli::WithoutReturn(messages::kNoSourceFile));
    }
    // A base name given in the words wins over the one derived from the file name.
    const std::string baseName = line.request.baseName.empty() ? cli::BaseNameOf(file) : line.request.baseName;
    PageConversion result;
    // Stored in the result before the views below are made, since they point into data that held
    // must keep alive.
    result.held = cli::ConvertSource(std::move(load.bytes), baseName, line.request.choice);
    const cli::FileOutcome& outcome = result.held;
    if (!outcome.Converted()) {
        return Failed(PageConversion::Outcome::Fault, outcome.fault);
    }
    result.outcome = PageConversion::Outcome::Converted;
    for (const cli::NamedData& output : outcome.outputs) {
        result.outputs.push_back({output.name, output.data.Produced()});
    }
    return result;
}

}  // namespace bmpconv::web
