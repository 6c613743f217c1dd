#include "bmpconv/command_line.h"

#include <CLI/CLI.hpp>

#include <map>

#include "bmpconv/system_files.h"

namespace bmpconv::cli {

namespace {

// The options both commands take, bound to the request.
struct CommonOptions {
    int palette = 12;
    bool preview = false;
    unsigned jobs = 1;
    std::string output = ".";
    std::vector<std::string> files;
};

void AddCommonOptions(CLI::App& command, CommonOptions& options) {
    command.add_option("-p,--palette", options.palette, "palette file: 12 or 24 bits a colour (default 12)")
        ->check(CLI::IsMember({12, 24}));
    command.add_option("-o,--output", options.output, "existing folder for the outputs (default: current)")
        ->check(CLI::ExistingDirectory);
    command.add_flag("--preview", options.preview, "also write BaseName_preview.png, decoded from the outputs");
    command.add_option("-j,--jobs", options.jobs, "files converted at once (default: processors)")
        ->check(CLI::PositiveNumber);
    command.add_option("FILE", options.files, "pictures: BMP, PNG, IFF ILBM or PBM")->required();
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
    CLI::App app{"BMP, PNG or IFF pictures to raw bitplanes or tiles and a 12/24-bit palette", "bmpconv"};
    app.set_version_flag("--version", std::string(kVersion));
    app.require_subcommand(1);

    CommonOptions common;
    common.jobs = processors;
    int depth = 8;
    bool interleaved = false;
    int tileSide = 16;

    CLI::App* planes = app.add_subcommand("planes", "1 to 8 raw bitplanes and the palette");
    planes->add_option("-d,--depth", depth, "number of bitplanes, 1 to 8 (default 8)")->check(CLI::Range(1, 8));
    planes->add_flag("-i,--interleaved", interleaved, "each row of every plane in turn instead of plane after plane");
    AddCommonOptions(*planes, common);

    CLI::App* tiles = app.add_subcommand("tiles", "tiles of 16x16 (or 8x8) palette indexes and the palette");
    tiles->add_option("-s,--size", tileSide, "tile side: 16 or 8 (default 16)")->check(CLI::IsMember({16, 8}));
    AddCommonOptions(*tiles, common);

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
    choice.kind = planes->parsed() ? DataKind::Planes : DataKind::Tiles;
    choice.planeCount = depth;
    choice.interleaved = interleaved;
    choice.tileSide = tileSide;
    choice.palette = common.palette == 12 ? PaletteFormat::Bits12 : PaletteFormat::Bits24;
    choice.preview = common.preview;
    result.request.outputFolder = common.output;
    result.request.jobs = common.jobs;
    result.request.files = std::move(common.files);
    result.text = FindClashingOutputs(result.request.files);
    result.action = result.text.empty() ? CommandLine::Action::Convert : CommandLine::Action::UsageError;
    return result;
}

}  // namespace bmpconv::cli
