/*
 * Adds a command's output options to its CLI11 command, then turns the parsed values into an
 * OutputChoice. The work has two steps with the parsing between them: AddOutputOptions binds the
 * fields of an OutputOptions, CLI11 fills them, and SettleOutputChoice reads them. Faults in a
 * single value, such as a wrong depth or palette name, are caught by the checks attached to the
 * options. Faults that depend on how options combine, and the form of --at, are found while
 * settling and come back as text. Both steps switch on the same Command, so an option added for a
 * command in one needs its use in the other.
 */
#include "bmpconv/output_options.h"

#include <charconv>
#include <map>

#include "bmpconv/output_kinds.h"
#include "bmpconv/palette_forms.h"

namespace bmpconv::cli {

namespace {

// Built on the first call. The keys must stay the same as the names the -p check accepts, because
// SettleOutputChoice looks them up with at(), which throws for a name that is not here.
const std::map<std::string, PaletteForm>& PaletteForms() {
    static const std::map<std::string, PaletteForm> forms = {
        {"12", PaletteForm::Bits12},           {"24", PaletteForm::Bits24},     {"32", PaletteForm::Bits32},
        {"loadrgb32", PaletteForm::LoadRgb32}, {"copper", PaletteForm::Copper}, {"copper-aga", PaletteForm::CopperAga},
    };
    return forms;
}

// The depths a kind's row allows, as -d checks them.
std::vector<int> DepthsOf(OutputKindId id) {
    std::vector<int> depths;
    // Only depths 1 to 8 are tried, so a row that allowed a deeper one would still not offer it to
    // -d.
    for (int depth = 1; depth <= 8; ++depth) {
        if (KindOf(id).depths.Allows(depth)) {
            depths.push_back(depth);
        }
    }
    return depths;
}

// Shared by Planes and Chunky; `what` is the end of the help text, where the two defaults differ.
// Sprites do without it because their depth follows from -a, and so they add --low-bits
// themselves.
void AddDepthOption(CLI::App& command, OutputKindId id, OutputOptions& options, std::string_view what) {
    command.add_option("-d,--depth", options.depth, "bits a pixel" + std::string(what))
        ->check(CLI::IsMember(DepthsOf(id)));
    command.add_flag("--low-bits", options.lowBits,
                     "keep the low bits of an index that needs more planes instead of refusing the picture");
}

// "X,Y" as two numbers from 0 up.
std::optional<SpritePosition> ReadPosition(const std::string& text) {
    // The split is at the first comma, so "1,2,3" gives the parts "1" and "2,3", and the second is
    // refused.
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos) {
        return std::nullopt;
    }
    SpritePosition position;
    // from_chars skips no blanks and takes no plus sign, and it may stop early. Comparing `end`
    // with the part's end therefore refuses "16 " and "16x". It does read a minus sign, hence the
    // test for a negative value; a number too large for int comes back as an error.
    const auto readPart = [](std::string_view part, int& value) {
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        return error == std::errc() && end == part.data() + part.size() && !part.empty() && value >= 0;
    };
    const std::string_view all(text);
    if (!readPart(all.substr(0, comma), position.x) || !readPart(all.substr(comma + 1), position.y)) {
        return std::nullopt;
    }
    return position;
}

// Depth 4 gives "-d 4 asked for 4".
std::string DepthLimit(int depth) { return "-d " + std::to_string(depth) + " asked for " + std::to_string(depth); }

}  // namespace

// CLI11 keeps references to the fields of `options`, so the object must outlive the parsing of
// `command`.
void AddOutputOptions(CLI::App& command, Command which, OutputOptions& options) {
    switch (which) {
        case Command::Planes:
            AddDepthOption(command, OutputKindId::Planes, options,
                           " (default: the fewest that hold the highest index)");
            command.add_flag("-i,--interleaved", options.interleaved,
                             "each row of every plane in turn instead of plane after plane");
            // A bare --mask stores "normal". The field stays empty when the flag is not given,
            // which SettleOutputChoice reads as no mask.
            command
                .add_flag("--mask{normal}", options.mask,
                          "also BaseName_mask.bin: bit 1 where the index is not 0 (--mask=inverted: where it is 0)")
                ->check(CLI::IsMember({"normal", "inverted"}));
            break;
        case Command::Tiles: {
            command.add_option("-s,--size", options.tileSide, "tile side: 16 or 8 (default 16)")
                ->check(CLI::IsMember({16, 8}));
            CLI::Option* map = command.add_flag(
                "--map", options.map, "each distinct tile once in BaseName_tiles.bin, and BaseName_tilemap.bin");
            // needs() makes the parse fail when --flips comes without --map, so settling can copy
            // flips without looking at map.
            command.add_flag("--flips", options.flips, "with --map: a mirrored tile is stored once too")->needs(map);
            break;
        }
        case Command::Sprites:
            command.add_option("-w,--width", options.spriteWidth, "sprite width: 16, 32 or 64 (default 16)")
                ->check(CLI::IsMember({16, 32, 64}));
            command.add_flag("-a,--attached", options.attached, "two sprites a strip: 16 colours");
            command.add_flag("-t,--control-words", options.controlWords, "control and end words around each sprite");
            command.add_option("--at", options.at, "X,Y: control words placing the sprites there (implies -t)");
            command.add_flag("--low-bits", options.lowBits,
                             "keep the low bits of an index that needs more planes instead of refusing the picture");
            break;
        case Command::Chunky:
            AddDepthOption(command, OutputKindId::Chunky, options, " (default 8)");
            break;
    }
    // The options from here on belong to each of the commands, so they stand after the switch.
    command
        .add_option("-p,--palette", options.palette,
                    "palette form: 12, 24, 32, loadrgb32, copper or copper-aga (default 12)")
        ->check(CLI::IsMember({"12", "24", "32", "loadrgb32", "copper", "copper-aga"}));
    // The range is the widest for the forms together. The lower limit of copper depends on -p and
    // is checked when settling.
    command.add_option("-c,--colors", options.colours, "palette entries written, 1 to 256 (default 256; copper 32)")
        ->check(CLI::Range(1, 256));
    command.add_flag("--round", options.round, "12-bit forms: the nearest 4-bit value instead of the top four bits");
    command.add_option("--as", options.as, "write every output as source text: asm or c")
        ->check(CLI::IsMember({"asm", "c"}));
}

// On an error the function returns at once with `choice` partly filled, so the caller must not use
// it then. Fields that the command has no use for are not reset either; pass a fresh OutputChoice.
std::string SettleOutputChoice(Command which, const OutputOptions& options, OutputChoice& choice) {
    choice.lowBits = options.lowBits;
    switch (which) {
        case Command::Planes:
            choice.kinds = {OutputKindId::Planes};
            // The mask is a second output beside the planes, so it is appended to the kinds and
            // does not replace them.
            if (!options.mask.empty()) {
                choice.kinds.push_back(OutputKindId::Mask);
                choice.mask = options.mask == "inverted" ? MaskForm::Inverted : MaskForm::Normal;
            }
            choice.depth = options.depth.value_or(KindOf(OutputKindId::Planes).depths.defaultDepth);
            // A limit text is set only when -d was given. Without it the depth is the default of
            // the kind's row and no limit is recorded.
            if (options.depth) {
                choice.depthLimit = DepthLimit(*options.depth);
            }
            choice.interleaved = options.interleaved;
            break;
        case Command::Tiles:
            choice.kinds = {options.map ? OutputKindId::TileMap : OutputKindId::Tiles};
            choice.tileSide = options.tileSide;
            choice.flips = options.flips;
            break;
        case Command::Sprites:
            choice.kinds = {OutputKindId::Sprites};
            choice.spriteWidth = options.spriteWidth;
            choice.attached = options.attached;
            // Attached sprites have 4 planes, which makes the 16 colours the help of -a speaks of.
            choice.depth = options.attached ? 4 : KindOf(OutputKindId::Sprites).depths.defaultDepth;
            choice.depthLimit = std::string(options.attached ? "attached sprites hold " : "sprites hold ") +
                                std::to_string(choice.depth);
            if (!options.at.empty()) {
                choice.at = ReadPosition(options.at);
                if (!choice.at) {
                    return "--at: " + options.at + " is not X,Y (two numbers from 0 up)";
                }
            }
            // A position is stored in the control words, so --at turns them on even without -t.
            // This must come after --at has been read.
            choice.controlWords = options.controlWords || choice.at.has_value();
            break;
        case Command::Chunky:
            choice.kinds = {OutputKindId::Chunky};
            choice.depth = options.depth.value_or(KindOf(OutputKindId::Chunky).depths.defaultDepth);
            choice.depthLimit = DepthLimit(choice.depth);
            break;
    }

    PaletteChoice& palette = choice.palette;
    palette.form = PaletteForms().at(options.palette);
    // Copper defaults to its 32 registers and the other forms, copper-aga included, to 256. So the
    // test below can fail only on a count the user gave, as with "-p copper -c 64".
    palette.count = options.colours.value_or(palette.form == PaletteForm::Copper ? kCopperColours : 256);
    palette.round = options.round;
    if (palette.form == PaletteForm::Copper && palette.count > kCopperColours) {
        return "--colors: copper takes at most " + std::to_string(kCopperColours) + " colours (" +
               std::to_string(palette.count) + " asked for)";
    }
    // Only forms that cut a component to 4 bits have something to round. Copper-aga is refused as
    // well, since it carries both nibbles.
    if (palette.round && !IsTwelveBitForm(palette.form)) {
        return "--round: only the 12-bit forms (12, copper) are rounded; " + options.palette + " is 24-bit";
    }
    // The last branch can stand for C without a test because the check on --as lets only "asm" and
    // "c" through.
    choice.text = options.as.empty() ? TextForm::Binary : options.as == "asm" ? TextForm::Asm : TextForm::C;
    return {};
}

}  // namespace bmpconv::cli
