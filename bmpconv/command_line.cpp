#include "bmpconv/command_line.h"

#include <CLI/CLI.hpp>

#include <array>
#include <map>

#include "bmpconv/output_options.h"
#include "bmpconv/system_files.h"

namespace bmpconv::cli {

namespace {

// The options both commands take, bound to the request.
struct CommonOptions {
    bool preview = false;
    unsigned jobs = 1;
    std::string output = ".";
    std::vector<std::string> files;
};

void AddCommonOptions(CLI::App& command, CommonOptions& options) {
    command.add_option("-o,--output", options.output, "existing folder for the outputs (default: current)")
        ->check(CLI::ExistingDirectory);
    command.add_flag("--preview", options.preview, "also write BaseName_preview.png, decoded from the outputs");
    command.add_option("-j,--jobs", options.jobs, "files converted at once (default: processors)")
        ->check(CLI::PositiveNumber);
    command.add_option("FILE", options.files, "pictures: BMP, PNG, IFF ILBM or PBM")->required();
}

// One command: its own output options, then the common ones.
CLI::App* AddCommand(CLI::App& app, std::string_view name, std::string_view description, Command which,
                     OutputOptions& outputs, CommonOptions& common) {
    CLI::App* command = app.add_subcommand(std::string(name), std::string(description));
    AddOutputOptions(*command, which, outputs);
    AddCommonOptions(*command, common);
    return command;
}

// The first pair of files whose outputs share a name, as a usage error.
std::string FindClashingOutputs(const std::vector<std::string>& files) {
    std::map<std::string, const std::string*> byBaseName;
    for (const std::string& file : files) {
        const std::string baseName = BaseNameOf(file);
        const auto [at, added] = byBaseName.emplace(baseName, &file);
        if (!added) {
            return *at->second + " and " + file + " would write the same outputs (" + baseName + "_...)";
        }
    }
    return {};
}

}  // namespace

CommandLine ReadCommandLine(int argc, const char* const* argv, unsigned processors) {
    CLI::App app{"BMP, PNG or IFF pictures to bitplanes, masks, tiles, tile maps, sprites or chunky pixels "
                 "and a palette",
                 "bmpconv"};
    app.set_version_flag("--version", std::string(kVersion));
    app.require_subcommand(1);

    CommonOptions common;
    common.jobs = processors;
    OutputOptions outputs;
    const std::array<std::pair<Command, CLI::App*>, 4> commands = {{
        {Command::Planes, AddCommand(app, "planes", "1 to 8 raw bitplanes (and a mask) and the palette",
                                     Command::Planes, outputs, common)},
        {Command::Tiles, AddCommand(app, "tiles", "tiles of 16x16 (or 8x8) palette indexes (or a tile map) and the palette",
                                    Command::Tiles, outputs, common)},
        {Command::Sprites, AddCommand(app, "sprites", "hardware sprites and the palette", Command::Sprites, outputs,
                                      common)},
        {Command::Chunky, AddCommand(app, "chunky", "chunky pixels of 8, 4 or 2 bits and the palette", Command::Chunky,
                                     outputs, common)},
    }};

    CommandLine result;
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        result.action = CommandLine::Action::ShowHelp;
        result.text = app.help();
        return result;
    } catch (const CLI::CallForAllHelp&) {
        result.action = CommandLine::Action::ShowHelp;
        result.text = app.help("", CLI::AppFormatMode::All);
        return result;
    } catch (const CLI::CallForVersion&) {
        result.action = CommandLine::Action::ShowVersion;
        result.text = std::string(kVersion) + "\n";
        return result;
    } catch (const CLI::ParseError& error) {
        result.text = error.what();
        return result;
    }

    OutputChoice& choice = result.request.choice;
    for (const auto& [which, command] : commands) {
        if (command->parsed()) {
            result.text = SettleOutputChoice(which, outputs, choice);
        }
    }
    if (!result.text.empty()) {
        return result;
    }
    choice.preview = common.preview;
    result.request.outputFolder = common.output;
    result.request.jobs = common.jobs;
    result.request.files = std::move(common.files);
    result.text = FindClashingOutputs(result.request.files);
    result.action = result.text.empty() ? CommandLine::Action::Convert : CommandLine::Action::UsageError;
    return result;
}

}  // namespace bmpconv::cli
