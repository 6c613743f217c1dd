#include "bmpconv/command_line.h"

#include <CLI/CLI.hpp>

#include <map>
#include <variant>

#include "bmpconv/colour_form.h"
#include "bmpconv/shared_palette.h"
#include "bmpconv/system_files.h"

namespace bmpconv::cli {

namespace {

// The options both commands take, bound to the request.
struct CommonOptions {
    int palette = 12;
    bool preview = false;
    unsigned jobs = 1;
    std::string output = ".";
    std::string transparent;
    std::string remap;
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
    command.add_option("--transparent", options.transparent, "key colour: its opaque pixels take index 0 as transparent ones do")
        ->check(CLI::Validator(
            [](const std::string& text) { return ReadHexColour(text) ? std::string() : "not a colour RRGGBB: " + text; },
            "RRGGBB"));
    command.add_option("--remap", options.remap, "every picture in the palette of FILE (.gpl, .pal or a picture)")
        ->check(CLI::ExistingFile);
    command.add_option("FILE", options.files, "pictures: BMP, PNG, IFF ILBM or PBM")->required();
}

// The shared palette of --remap FILE, or what keeps it from being read.
std::variant<SharedPalette, std::string> ReadRemapFile(const std::string& path) {
    SourceLoad load = LoadSource(path);
    if (load.outcome != LoadOutcome::Loaded) {
        return "--remap " + path + ": the file cannot be read";
    }
    std::variant<Palette, std::string> read = ReadSharedPalette(load.bytes);
    if (const std::string* fault = std::get_if<std::string>(&read)) {
        return "--remap " + path + ": " + *fault;
    }
    return SharedPalette{std::move(std::get<Palette>(read)), path};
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

    std::vector<std::string> described;
    CLI::App* info = app.add_subcommand("info", "one line a picture: format, size, colours, bitplanes");
    info->add_option("FILE", described, "pictures: BMP, PNG, IFF ILBM or PBM")->required();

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

    if (info->parsed()) {
        result.action = CommandLine::Action::Describe;
        result.request.files = std::move(described);
        return result;
    }
    OutputChoice& choice = result.request.choice;
    choice.kind = planes->parsed() ? DataKind::Planes : DataKind::Tiles;
    choice.planeCount = depth;
    choice.interleaved = interleaved;
    choice.tileSide = tileSide;
    choice.palette = common.palette == 12 ? PaletteFormat::Bits12 : PaletteFormat::Bits24;
    choice.preview = common.preview;
    choice.transparent = ReadHexColour(common.transparent);
    if (!common.remap.empty()) {
        std::variant<SharedPalette, std::string> remap = ReadRemapFile(common.remap);
        if (std::string* fault = std::get_if<std::string>(&remap)) {
            result.text = std::move(*fault);
            return result;
        }
        choice.remap = std::move(std::get<SharedPalette>(remap));
    }
    result.request.outputFolder = common.output;
    result.request.jobs = common.jobs;
    result.request.files = std::move(common.files);
    result.text = FindClashingOutputs(result.request.files);
    result.action = result.text.empty() ? CommandLine::Action::Convert : CommandLine::Action::UsageError;
    return result;
}

}  // namespace bmpconv::cli
