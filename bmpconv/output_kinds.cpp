/*
 * Turns an indexed picture into the files of each output kind, and those files back into indexes
 * for a preview. KindOf() finds a kind's row in a constant table, and the caller goes through the
 * row's function pointers: the size rule on the picture's size, the encoder, and the decoder on
 * the encoder's files. The functions here fit the kernels to those shared signatures and keep no
 * state. Within a row, the encoder, the name endings and the decoder must agree on the number and
 * order of files, and both directions must read the same layout options from the choice.
 */
#include "bmpconv/output_kinds.h"

#include <array>

#include "bmpconv/chunky.h"
#include "bmpconv/fault_text.h"
#include "bmpconv/mask.h"
#include "bmpconv/pipeline.h"
#include "bmpconv/preview.h"
#include "bmpconv/sprites.h"
#include "bmpconv/tile_map.h"
#include "core/messages.h"
#include "planeconv/bitplanes.h"
#include "tileconv/tiles.h"

namespace bmpconv::cli {

namespace {

// Builds the set that DepthRange::Allows() tests, with bit d standing for depth d: {2, 4, 8} gives
// 4 + 16 + 256 = 276. Bit 0 stays clear in the sets used here, so a non-zero set also means that a
// depth rule applies.
constexpr unsigned DepthSet(std::initializer_list<int> depths) {
    unsigned set = 0;
    for (const int depth : depths) {
        set |= 1U << depth;
    }
    return set;
}

std::string NoDestinationBuffer() { return WithoutReturn(messages::kNoDestinationBuffer); }

// Wraps the result of a kernel that makes a single file. An empty result becomes the text of the
// missing destination buffer, whatever the kernel's reason was.
EncodeOutcome OneFile(std::optional<ConvertedData> data) {
    if (!data) {
        return NoDestinationBuffer();
    }
    EncodedFiles files;
    files.push_back(std::move(*data));
    return files;
}

// A size rule's fault with what was found, or nothing when it holds.
std::optional<std::string> FaultText(Fault fault, std::string_view found) {
    // No fault gives an empty optional, which the size rules return as "the size is fine".
    if (!fault) {
        return std::nullopt;
    }
    return WithFound(*fault, found);
}

std::int32_t SignedWidth(const Picture& picture) { return static_cast<std::int32_t>(picture.width); }
std::int32_t SignedHeight(const Picture& picture) { return static_cast<std::int32_t>(picture.height); }

// The size rule, the encoder and the preview all take their layout from here, so they cannot
// disagree about it. The values are given by position and must stay in the order SpriteLayout
// expects.
SpriteLayout SpriteLayoutOf(const OutputChoice& choice) {
    return {choice.spriteWidth, choice.attached, choice.controlWords, choice.at};
}

// --- planes: the planar kernels of the dialog program

std::optional<std::string> PlanesSizeRule(std::int32_t width, std::int32_t height, const OutputChoice&) {
    // The mask row of the table uses this rule too, so a change here affects both kinds.
    return FaultText(planeconv::CheckWidthRule(width, height), WidthFound(width));
}

EncodeOutcome EncodePlanes(const Picture& picture, const OutputChoice& choice, int depth) {
    return OneFile(
        choice.interleaved
            ? planeconv::EncodeInterleavedBitplanes(picture.indexes, SignedWidth(picture), SignedHeight(picture), depth)
            : planeconv::EncodeBitplanes(picture.indexes, SignedWidth(picture), SignedHeight(picture), depth));
}

std::optional<ByteBuffer> DecodePlanesPreview(std::span<const ConvertedData> files, std::uint32_t width,
                                              std::uint32_t height, const OutputChoice& choice, int depth) {
    // Must mirror the layout that EncodePlanes() chose. The strides are the step from plane to
    // plane, then from row to row. For 320 x 200 at depth 4 a plane's row is 40 bytes: interleaved
    // gives {40, 160}, as the four planes of a row lie together, and otherwise {8000, 40}, as each
    // plane is whole. Plane 1 of row 2 then starts at 40 + 320 = 360 or at 8000 + 80 = 8080.
    const std::size_t rowBytes = width / 8;
    const auto planes = static_cast<std::size_t>(depth);
    const PlaneStrides strides =
        choice.interleaved ? PlaneStrides{rowBytes, planes * rowBytes} : PlaneStrides{height * rowBytes, rowBytes};
    return IndexesOfPlanes(files[0].Produced(), width, height, depth, strides);
}

// --- mask: one plane of the pixels that are not 0

int MaskRowRepeats(const OutputChoice& choice, int depth) { return choice.interleaved ? depth : 1; }

// With interleaved planes each mask row is repeated once per plane, so `depth` sets the number of
// repeats although the mask itself is one plane.
EncodeOutcome EncodeMaskKind(const Picture& picture, const OutputChoice& choice, int depth) {
    return OneFile(
        EncodeMask(picture.indexes, picture.width, picture.height, choice.mask, MaskRowRepeats(choice, depth)));
}

std::optional<ByteBuffer> DecodeMaskPreview(std::span<const ConvertedData> files, std::uint32_t width,
                                            std::uint32_t height, const OutputChoice& choice, int depth) {
    // Row y of the mask is the first of its repeats.
    const std::size_t rowBytes = width / 8;
    // A single plane needs no step between planes, hence 0. The row step skips the repeats: at
    // width 320 and depth 4 it is 160 bytes when interleaved, and 40 otherwise.
    return IndexesOfPlanes(files[0].Produced(), width, height, 1,
                           {0, rowBytes * static_cast<std::size_t>(MaskRowRepeats(choice, depth))});
}

// --- tiles: the tile kernels of the dialog program

std::optional<std::string> TilesSizeRule(std::int32_t width, std::int32_t height, const OutputChoice& choice) {
    // Shared by the tiles and the tile map, which both cut the picture into a grid of
    // choice.tileSide.
    return FaultText(tileconv::CheckTileGridOfSide(choice.tileSide, width, height),
                     TileGridFound(choice.tileSide, width, height));
}

// The depth goes unused, because tiles hold whole 8-bit indexes.
EncodeOutcome EncodeTiles(const Picture& picture, const OutputChoice& choice, int) {
    return OneFile(
        tileconv::SequenceTilesOfSide(choice.tileSide, picture.indexes, SignedWidth(picture), SignedHeight(picture)));
}

std::optional<ByteBuffer> DecodeTilesPreview(std::span<const ConvertedData> files, std::uint32_t width,
                                             std::uint32_t height, const OutputChoice& choice, int) {
    return IndexesOfTiles(files[0].Produced(), width, height, choice.tileSide);
}

// --- tile map: distinct tiles and the map

EncodeOutcome EncodeTileMapKind(const Picture& picture, const OutputChoice& choice, int) {
    std::variant<TileMap, std::string> made =
        EncodeTileMap(picture.indexes, picture.width, picture.height, choice.tileSide, choice.flips);
    // A fault's text is passed on as it is. After this return the variant can only hold the map,
    // so the std::get below does not throw.
    if (auto* fault = std::get_if<std::string>(&made)) {
        return std::move(*fault);
    }
    TileMap& map = std::get<TileMap>(made);
    EncodedFiles files;
    // Tiles first, then the map: kTileMapEndings names the files in this order, and
    // DecodeTileMapPreview() reads them as files[0] and files[1].
    files.push_back(std::move(map.tiles));
    files.push_back(std::move(map.map));
    return files;
}

std::optional<ByteBuffer> DecodeTileMapPreview(std::span<const ConvertedData> files, std::uint32_t width,
                                               std::uint32_t height, const OutputChoice& choice, int) {
    return DecodeTileMap(files[0].Produced(), files[1].Produced(), width, height, choice.tileSide);
}

// --- sprites

std::optional<std::string> SpritesSizeRule(std::int32_t width, std::int32_t height, const OutputChoice& choice) {
    // Negative sizes are raised to 0 before the cast; -16 would otherwise turn into 4294967280.
    return CheckSpriteFit(SpriteLayoutOf(choice), static_cast<std::uint32_t>(std::max(width, 0)),
                          static_cast<std::uint32_t>(std::max(height, 0)));
}

EncodeOutcome EncodeSpritesKind(const Picture& picture, const OutputChoice& choice, int) {
    return OneFile(EncodeSprites(picture.indexes, picture.width, picture.height, SpriteLayoutOf(choice)));
}

std::optional<ByteBuffer> DecodeSpritesPreview(std::span<const ConvertedData> files, std::uint32_t width,
                                               std::uint32_t height, const OutputChoice& choice, int) {
    return DecodeSprites(files[0].Produced(), width, height, SpriteLayoutOf(choice));
}

// --- chunky

std::optional<std::string> ChunkySizeRule(std::int32_t width, std::int32_t, const OutputChoice& choice) {
    // Each row must end on a whole byte. Width 6 at depth 4 is 24 bits and passes; width 10 at
    // depth 2 is 20 bits and fails; at depth 8 every width passes. The product is taken in 64
    // bits, as a large width times 8 would overflow 32. The depth comes from the choice, because a
    // size rule is not given the settled one.
    if (std::int64_t{width} * choice.depth % 8 != 0) {
        return "width " + std::to_string(width) + " x depth " + std::to_string(choice.depth) +
               " is not a multiple of 8 bits";
    }
    return std::nullopt;
}

EncodeOutcome EncodeChunkyKind(const Picture& picture, const OutputChoice&, int depth) {
    // Only the first width x height indexes are packed, and the picture must hold at least that
    // many. One factor is widened first, so the product is not cut to 32 bits where std::size_t is
    // wider.
    return OneFile(EncodeChunky(ByteView(picture.indexes).first(std::size_t{picture.width} * picture.height), depth));
}

std::optional<ByteBuffer> DecodeChunkyPreview(std::span<const ConvertedData> files, std::uint32_t width,
                                              std::uint32_t height, const OutputChoice&, int depth) {
    // The pixel count is passed on its own, since the packed bytes do not tell how many pixels
    // they hold without the depth.
    return DecodeChunky(files[0].Produced(), std::size_t{width} * height, depth);
}

// The table's rows hold spans into these arrays, so they must last as long as the table does. Each
// has one ending for every file its encoder makes, in the same order.
constexpr std::array<std::string_view, 1> kPlanesEndings{"bitplanes"};
constexpr std::array<std::string_view, 1> kMaskEndings{"mask"};
constexpr std::array<std::string_view, 1> kTilesEndings{"tiles"};
constexpr std::array<std::string_view, 2> kTileMapEndings{"tiles", "tilemap"};
constexpr std::array<std::string_view, 1> kSpritesEndings{"sprites"};
constexpr std::array<std::string_view, 1> kChunkyEndings{"chunky"};

// An empty set, so Applies() is false. Allows() is then false for every depth as well, so
// Applies() has to be asked first.
constexpr DepthRange kWholeIndex{};

// The table. Sprites hold 2 planes, or 4 attached (the command line picks which).
const std::array<OutputKind, 6> kKinds = {{
    {.id = OutputKindId::Planes,
     .name = "planes",
     .endings = kPlanesEndings,
     .sizeRule = PlanesSizeRule,
     .depths = {DepthSet({1, 2, 3, 4, 5, 6, 7, 8}), 0},
     .encode = EncodePlanes,
     .decodePreview = DecodePlanesPreview,
     .previewColours = PreviewColours::PaletteFile},
    {.id = OutputKindId::Mask,
     .name = "mask",
     .endings = kMaskEndings,
     .sizeRule = PlanesSizeRule,
     .depths = kWholeIndex,
     .encode = EncodeMaskKind,
     .decodePreview = DecodeMaskPreview,
     .previewColours = PreviewColours::BlackAndWhite},
    {.id = OutputKindId::Tiles,
     .name = "tiles",
     .endings = kTilesEndings,
     .sizeRule = TilesSizeRule,
     .depths = kWholeIndex,
     .encode = EncodeTiles,
     .decodePreview = DecodeTilesPreview,
     .previewColours = PreviewColours::PaletteFile},
    {.id = OutputKindId::TileMap,
     .name = "tilemap",
     .endings = kTileMapEndings,
     .sizeRule = TilesSizeRule,
     .depths = kWholeIndex,
     .encode = EncodeTileMapKind,
     .decodePreview = DecodeTileMapPreview,
     .previewColours = PreviewColours::PaletteFile},
    {.id = OutputKindId::Sprites,
     .name = "sprites",
     .endings = kSpritesEndings,
     .sizeRule = SpritesSizeRule,
     .depths = {DepthSet({2, 4}), 2},
     .encode = EncodeSpritesKind,
     .decodePreview = DecodeSpritesPreview,
     .previewColours = PreviewColours::PaletteFile},
    {.id = OutputKindId::Chunky,
     .name = "chunky",
     .endings = kChunkyEndings,
     .sizeRule = ChunkySizeRule,
     .depths = {DepthSet({2, 4, 8}), 8},
     .encode = EncodeChunkyKind,
     .decodePreview = DecodeChunkyPreview,
     .previewColours = PreviewColours::PaletteFile},
}};

}  // namespace

const OutputKind& KindOf(OutputKindId id) {
    // Found by id, not by position, so the rows need not follow the order of the enum.
    for (const OutputKind& kind : kKinds) {
        if (kind.id == id) {
            return kind;
        }
    }
    // An id without a row gets the first one, planes, so the reference returned is always valid.
    // Moving another row to the front changes this fallback.
    return kKinds[0];
}

}  // namespace bmpconv::cli
