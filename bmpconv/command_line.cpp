#include "bmpconv/command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <map>

#include "bmpconv/fault_text.h"
#include "bmpconv/system_files.h"

namespace bmpconv::cli {

namespace {

constexpr long long kMostJobs = 1024;

// The options both commands take, bound to the request.
struct CommonOptions {
    int palette = 12;
    bool preview = false;
    long long jobs = 1;
    std::string output = ".";
    std::string name;
    std::vector<std::string> files;
};

void AddCommonOptions(CLI::App& command, CommonOptions& options) {
    command.add_option("-p,--palette", options.palette, "palette file: 12 or 24 bits a colour (default 12)")
        ->check(CLI::IsMember({12, 24}));
    command.add_option("-o,--output", options.output, "folder for the outputs, made when missing (default: current)");
    command.add_option("-n,--name", options.name, "BaseName of the outputs, for one FILE (default: from FILE)");
    command.add_flag("--preview", options.preview, "also write BaseName_preview.png, decoded from the outputs");
    command.add_option("-j,--jobs", options.jobs, "files converted at once, 1 to 1024 (default: processors)");
    command.add_option("FILE", options.files, "8-bit BMP or indexed PNG files")
        ->required()
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

// What CLI11's checks leave to be said of the values, as a usage error.
std::string FindBadValues(const CommonOptions& options, bool nameGiven) {
    if (options.jobs < 1 || options.jobs > kMostJobs) {
        return "-j: 1 to " + std::to_string(kMostJobs) + " jobs";
    }
    if (options.output.empty()) {
        return "--output: an empty folder name";
    }
    if (nameGiven && options.name.empty()) {
        return "--name: an empty BaseName";
    }
    if (options.name.find_first_of("/\\") != std::string::npos) {
        return "--name: a name, not a path";
    }
    return {};
}

// What makes the FILEs unusable as a batch, as a usage error: standard
// input, a name with no BaseName, or two files whose outputs would have the
// same name (letter case aside).
std::string FindUnusableFiles(const std::vector<std::string>& files, const std::string& baseName) {
    if (!baseName.empty() && files.size() > 1) {
        return "--name: one FILE only";
    }
    std::map<std::string, const std::string*> byBaseName;
    for (const std::string& file : files) {
        if (file == "-") {
            return "-: reading standard input is not supported";
        }
        const std::string fileBaseName = baseName.empty() ? BaseNameOf(file) : baseName;
        if (fileBaseName.empty()) {
            return Shown(file) + ": no BaseName to name the outputs by (give one with -n)";
        }
        const auto [at, added] = byBaseName.emplace(FoldedCase(fileBaseName), &file);
        if (!added) {
            return Shown(*at->second) + " and " + Shown(file) + " would write the same outputs (" +
                   Shown(fileBaseName) + "_...)";
        }
    }
    return {};
}

// A first word that is not an option must be a command.
std::string FindUnknownCommand(int argc, const char* const* argv) {
    if (argc < 2 || argv[1][0] == '-') {
        return {};
    }
    const std::string_view command = argv[1];
    if (command == "planes" || command == "tiles") {
        return {};
    }
    return Shown(command) + ": no such command (planes or tiles)";
}

}  // namespace

CommandLine ReadCommandLine(int argc, const char* const* argv, unsigned processors) {
    CLI::App app{"256-colour BMP or indexed PNG to raw bitplanes or tiles and a 12/24-bit palette", "bmpconv"};
    app.set_version_flag("--version", std::string(kVersion));
    app.require_subcommand(1);
    // As Unix tools do: an option given again overrides the earlier value.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);

    CommonOptions common;
    common.jobs = std::min<long long>(processors, kMostJobs);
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
    result.text = FindUnknownCommand(argc, argv);
    if (!result.text.empty()) {
        return result;
    }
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
    result.text = FindBadValues(common, planes->count("--name") + tiles->count("--name") > 0);
    if (!result.text.empty()) {
        return result;
    }
    result.request.outputFolder = common.output;
    result.request.jobs = static_cast<unsigned>(common.jobs);
    result.request.files = std::move(common.files);
    result.request.baseName = common.name;
    result.text = FindUnusableFiles(result.request.files, common.name);
    result.action = result.text.empty() ? CommandLine::Action::Convert : CommandLine::Action::UsageError;
    return result;
}

}  // namespace bmpconv::cli
