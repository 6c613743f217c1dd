/*
 * Turns the argument list into one CommandLine: a batch to convert, files to describe, a text to
 * show, or a usage error. The four converting commands bind their options to the same two
 * structures, which works because exactly one command may be given. After CLI11 has parsed, the
 * values pass through further checks in a fixed order, and the first fault ends the reading with
 * its text. The action starts as a usage error and becomes Convert at the very end, so an early
 * return needs to set only the text.
 */
#include "bmpconv/command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <map>
#include <variant>

#include "bmpconv/colour_form.h"
#include "bmpconv/fault_text.h"
#include "bmpconv/output_options.h"
#include "bmpconv/shared_palette.h"
#include "bmpconv/system_files.h"

namespace bmpconv::cli {

namespace {

constexpr long long kMostJobs = 1024;

// The options both commands take, bound to the request.
struct CommonOptions {
    bool preview = false;
    // Signed and wide, so that -j 0 or -j 5000 arrives here as written and FindBadValues can
    // refuse it; it is narrowed to unsigned only after that check.
    long long jobs = 1;
    std::string output = ".";
    std::string name;
    std::string transparent;
    std::string remap;
    std::vector<std::string> files;
};

void AddCommonOptions(CLI::App& command, CommonOptions& options) {
    command.add_option("-o,--output", options.output, "folder for the outputs, made when missing (default: current)")
        ->type_name("DIR");
    command.add_option("-n,--name", options.name, "BaseName of the outputs, for one FILE (default: from FILE)");
    command.add_flag("--preview", options.preview, "also write BaseName_preview.png, decoded from the outputs");
    command.add_option("-j,--jobs", options.jobs, "files converted at once, 1 to 1024 (default: processors)");
    // The validator follows CLI11's convention: an empty string accepts the value, and any other
    // string is the error. Text that ReadHexColour cannot read therefore stops the parse.
    command.add_option("--transparent", options.transparent, "key colour: its opaque pixels take index 0 as transparent ones do")
        ->check(CLI::Validator(
            [](const std::string& text) { return ReadHexColour(text) ? std::string() : "not a colour RRGGBB: " + text; },
            "RRGGBB"));
    command.add_option("--remap", options.remap, "every picture in the palette of FILE (.gpl, .pal or a picture)")
        ->check(CLI::ExistingFile);
    // TakeAll is needed here because the app's default policy is TakeLast, which would keep only
    // the last of several files.
    command.add_option("FILE", options.files, "pictures: BMP, PNG, IFF ILBM or PBM")
        ->required()
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

// The shared palette of --remap FILE, or what keeps it from being read.
std::variant<SharedPalette, std::string> ReadRemapFile(const std::string& path) {
    LoadedSource source = LoadSource(path);
    // Two kinds of failure are told apart: a file that could not be loaded, with the system's
    // reason when there is one, and a file whose bytes are no usable palette. Both texts name the
    // option and the path.
    if (source.load.outcome != LoadOutcome::Loaded) {
        return "--remap " + Shown(path) + ": the file cannot be read" +
               (source.reason.empty() ? std::string() : " (" + source.reason + ")");
    }
    std::variant<Palette, std::string> read = ReadSharedPalette(source.load.bytes);
    if (const std::string* fault = std::get_if<std::string>(&read)) {
        return "--remap " + Shown(path) + ": " + *fault;
    }
    return SharedPalette{std::move(std::get<Palette>(read)), Shown(path)};
}

// One command: its own output options, then the common ones.
CLI::App* AddCommand(CLI::App& app, std::string_view name, std::string_view description, Command which,
                     OutputOptions& outputs, CommonOptions& common) {
    CLI::App* command = app.add_subcommand(std::string(name), std::string(description));
    AddOutputOptions(*command, which, outputs);
    AddCommonOptions(*command, common);
    return command;
}

// What CLI11's checks leave to be said of the values, as a usage error.
std::string FindBadValues(const CommonOptions& options, bool nameGiven) {
    if (options.jobs < 1 || options.jobs > kMostJobs) {
        return "-j: 1 to " + std::to_string(kMostJobs) + " jobs";
    }
    if (options.output.empty()) {
        return "--output: an empty folder name";
    }
    // An empty name is a fault only when the option was given; without it, empty means that each
    // file names its own outputs.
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
    // Checked before the loop, since one name for several files would make them all clash.
    if (!baseName.empty() && files.size() > 1) {
        return "--name: one FILE only";
    }
    // Maps a case-folded BaseName to the file that first had it. The pointers lead into `files`,
    // which must not change while the map is in use.
    std::map<std::string, const std::string*> byBaseName;
    for (const std::string& file : files) {
        if (file == "-") {
            return "-: reading standard input is not supported";
        }
        const std::string fileBaseName = baseName.empty() ? BaseNameOf(file) : baseName;
        if (fileBaseName.empty()) {
            return Shown(file) + ": no BaseName to name the outputs by (give one with -n)";
        }
        // emplace leaves an existing entry alone, so on a clash `at` still leads to the earlier
        // file and the message can name both. BaseNames Logo and logo fold to one key and clash.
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
    // With no argument, or an option first, there is no command word to judge and CLI11 decides.
    if (argc < 2 || argv[1][0] == '-') {
        return {};
    }
    const std::string_view command = argv[1];
    if (command == "planes" || command == "tiles" || command == "sprites" || command == "chunky" ||
        command == "info") {
        return {};
    }
    return Shown(command) + ": no such command (planes, tiles, sprites, chunky or info)";
}

}  // namespace

CommandLine ReadCommandLine(int argc, const char* const* argv, unsigned processors) {
    CLI::App app{"BMP, PNG or IFF pictures to bitplanes, masks, tiles, tile maps, sprites or chunky pixels "
                 "and a palette",
                 "bmpconv"};
    app.set_version_flag("--version", std::string(kVersion));
    app.require_subcommand(1);
    // As Unix tools do: an option given again overrides the earlier value.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);

    CommonOptions common;
    // Capped so that the default itself stays within the upper bound: 2000 processors give 1024
    // jobs, not a usage error.
    common.jobs = std::min<long long>(processors, kMostJobs);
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
    std::vector<std::string> described;
    CLI::App* info = app.add_subcommand("info", "one line a picture: format, size, colours, bitplanes");
    info->add_option("FILE", described, "pictures: BMP, PNG, IFF ILBM or PBM")
        ->required()
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);

    CommandLine result;
    // Runs before the parse so that a mistyped command gets this text instead of CLI11's own. A
    // new command must be added to its list too, or it is refused here.
    result.text = FindUnknownCommand(argc, argv);
    if (!result.text.empty()) {
        return result;
    }
    try {
        // CLI11 reports help and version requests as exceptions derived from ParseError, so their
        // handlers must stand before the general one, which would turn them into usage errors.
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

    // Describing takes only files, so it leaves before the conversion checks.
    if (info->parsed()) {
        result.action = CommandLine::Action::Describe;
        result.request.files = std::move(described);
        return result;
    }
    OutputChoice& choice = result.request.choice;
    // One command at most is parsed here, so the text is set once and not overwritten by a later
    // turn.
    for (const auto& [which, command] : commands) {
        if (command->parsed()) {
            result.text = SettleOutputChoice(which, outputs, choice);
        }
    }
    if (!result.text.empty()) {
        return result;
    }
    choice.preview = common.preview;
    // Without the option the text is empty, which reads as no colour and leaves the key unset.
    choice.transparent = ReadHexColour(common.transparent);
    if (!common.remap.empty()) {
        std::variant<SharedPalette, std::string> remap = ReadRemapFile(common.remap);
        if (std::string* fault = std::get_if<std::string>(&remap)) {
            result.text = std::move(*fault);
            return result;
        }
        choice.remap = std::move(std::get<SharedPalette>(remap));
    }
    // Asks the parser, since an empty `common.name` cannot tell a missing --name from --name "".
    // The info command has no such option and is not in `commands`.
    const bool nameGiven = std::any_of(commands.begin(), commands.end(),
                                       [](const auto& command) { return command.second->count("--name") > 0; });
    result.text = FindBadValues(common, nameGiven);
    if (!result.text.empty()) {
        return result;
    }
    result.request.outputFolder = common.output;
    result.request.jobs = static_cast<unsigned>(common.jobs);
    result.request.files = std::move(common.files);
    result.request.baseName = common.name;
    // The files have been moved into the request, so they are checked there; `common.files` no
    // longer holds them.
    result.text = FindUnusableFiles(result.request.files, common.name);
    result.action = result.text.empty() ? CommandLine::Action::Convert : CommandLine::Action::UsageError;
    return result;
}

}  // namespace bmpconv::cli
