#include "bmpconv/tile_map.h"

#include <algorithm>
#include <array>
#include <vector>

#include "bmpconv/bit_packing.h"
#include "core/messages.h"

namespace bmpconv::cli {

namespace {

constexpr unsigned kMirrorAcross = 1;  // left to right
constexpr unsigned kMirrorDown = 2;    // top to bottom
constexpr unsigned kFlipShift = 14;
constexpr std::array<unsigned, 4> kForms = {0, kMirrorAcross, kMirrorDown, kMirrorAcross | kMirrorDown};

// One tile row of 8 or 16 pixels as one or two words, mirrored across if asked.
struct TileRow {
    std::uint64_t left = 0, right = 0;

    friend bool operator==(const TileRow&, const TileRow&) = default;
};

template <bool kWide, bool kMirrored>
inline TileRow LoadRow(const std::uint8_t* pixels) {
    const TileRow row{bits::LoadEight(pixels), kWide ? bits::LoadEight(pixels + 8) : 0};
    if constexpr (!kMirrored) {
        return row;
    } else if constexpr (kWide) {
        return {bits::ReverseBytes(row.right), bits::ReverseBytes(row.left)};
    } else {
        return {bits::ReverseBytes(row.left), 0};
    }
}

// A tile in place in the picture, or stored.
struct TileView {
    const std::uint8_t* first = nullptr;
    std::size_t stride = 0;
};

// A hash that every mirroring of a tile shares: for each pair of rows
// mirrored top to bottom, the sum and the exclusive or of both rows' words
// as they are and as mirrored across. Only tiles of the same hash can be
// mirrorings of each other.
template <bool kWide>
std::uint64_t MirrorFreeHash(TileView tile) {
    constexpr std::size_t side = kWide ? 16 : 8;
    std::uint64_t hash = 0x9E3779B97F4A7C15ULL;
    for (std::size_t r = 0; r < side / 2; ++r) {
        const TileRow a = LoadRow<kWide, false>(tile.first + r * tile.stride);
        const TileRow b = LoadRow<kWide, false>(tile.first + (side - 1 - r) * tile.stride);
        const std::uint64_t aMirror = bits::ReverseBytes(kWide ? a.right : a.left);
        const std::uint64_t bMirror = bits::ReverseBytes(kWide ? b.right : b.left);
        const std::uint64_t sum = a.left + aMirror + b.left + bMirror;
        const std::uint64_t either = a.left ^ aMirror ^ b.left ^ bMirror;
        hash = (hash ^ sum) * 0xFF51AFD7ED558CCDULL;
        hash = (hash ^ either) * 0xC4CEB9FE1A85EC53ULL;
    }
    return hash ^ hash >> 29;
}

// True when `stored` equals `tile` mirrored across and/or down.
template <bool kWide, bool kAcross, bool kDown>
bool EqualsMirrored(TileView tile, TileView stored) {
    constexpr std::size_t side = kWide ? 16 : 8;
    for (std::size_t r = 0; r < side; ++r) {
        const std::size_t from = kDown ? side - 1 - r : r;
        if (LoadRow<kWide, kAcross>(tile.first + from * tile.stride) !=
            LoadRow<kWide, false>(stored.first + r * stored.stride)) {
            return false;
        }
    }
    return true;
}

template <bool kWide>
bool EqualsInForm(TileView tile, TileView stored, unsigned form) {
    switch (form) {
        case 0:
            return EqualsMirrored<kWide, false, false>(tile, stored);
        case kMirrorAcross:
            return EqualsMirrored<kWide, true, false>(tile, stored);
        case kMirrorDown:
            return EqualsMirrored<kWide, false, true>(tile, stored);
        default:
            return EqualsMirrored<kWide, true, true>(tile, stored);
    }
}

// The stored tiles by hash: open addressing over twice as many slots as
// tiles can be stored, so a probe meets few others. Tiles of one hash lie
// along the probe in the order they were stored. A slot is one word: the
// hash's top 48 bits over the tile's number + 1 (0: an empty slot), so a
// probe costs one read.
class StoredTiles {
public:
    StoredTiles() : slots_(kSlots, 0) {}

    // The stored tiles of this hash, lowest number first.
    template <typename Visit>
    bool AnyOf(std::uint64_t hash, Visit visit) const {
        for (std::size_t at = hash & (kSlots - 1); slots_[at] != 0; at = (at + 1) & (kSlots - 1)) {
            const std::uint64_t slot = slots_[at];
            if ((slot ^ hash) >> kNumberBits == 0 && visit(static_cast<std::size_t>((slot & kNumberMask) - 1))) {
                return true;
            }
        }
        return false;
    }

    void Add(std::uint64_t hash, std::size_t number) {
        std::size_t at = hash & (kSlots - 1);
        while (slots_[at] != 0) {
            at = (at + 1) & (kSlots - 1);
        }
        slots_[at] = (hash & ~kNumberMask) | (number + 1);
    }

private:
    static constexpr std::size_t kSlots = 2 * kMaxMapTiles;
    static constexpr unsigned kNumberBits = 16;
    static constexpr std::uint64_t kNumberMask = (std::uint64_t{1} << kNumberBits) - 1;
    std::vector<std::uint64_t> slots_;
};

template <bool kWide>
std::variant<TileMap, std::string> EncodeTileMapOfSide(ByteView indexes, std::uint32_t width, std::uint32_t height,
                                                       bool flips) {
    constexpr std::size_t s = kWide ? 16 : 8;
    const std::size_t across = width / s, down = height / s, tileBytes = s * s;
    const std::size_t positions = across * down;
    std::optional<ByteBuffer> tiles =
        MakeZeroedBuffer(static_cast<std::int64_t>(std::min(positions, kMaxMapTiles) * tileBytes));
    std::optional<ByteBuffer> map = MakeZeroedBuffer(static_cast<std::int64_t>(2 * positions));
    if (!tiles || !map) {
        return std::string(messages::kNoDestinationBuffer.substr(0, messages::kNoDestinationBuffer.size() - 1));
    }
    StoredTiles stored;
    std::size_t count = 0;
    const std::size_t formCount = flips ? kForms.size() : 1;
    std::uint8_t* entry = map->data();
    for (std::size_t ty = 0; ty < down; ++ty) {
        for (std::size_t tx = 0; tx < across; ++tx, entry += 2) {
            const TileView tile{indexes.data() + ty * s * width + tx * s, width};
            const std::uint64_t hash = MirrorFreeHash<kWide>(tile);
            std::size_t number = 0;
            unsigned form = 0;
            bool found = false;
            for (std::size_t f = 0; f < formCount && !found; ++f) {
                form = kForms[f];
                found = stored.AnyOf(hash, [&](std::size_t candidate) {
                    number = candidate;
                    return EqualsInForm<kWide>(tile, {tiles->data() + candidate * tileBytes, s}, form);
                });
            }
            if (!found) {
                if (count == kMaxMapTiles) {
                    return "more than " + std::to_string(kMaxMapTiles) + " distinct tiles (the tile at column " +
                           std::to_string(tx) + ", row " + std::to_string(ty) + " would be the " +
                           std::to_string(count + 1) + "th)";
                }
                number = count++;
                form = 0;
                std::uint8_t* to = tiles->data() + number * tileBytes;
                for (std::size_t r = 0; r < s; ++r) {
                    std::copy_n(tile.first + r * width, s, to + r * s);
                }
                stored.Add(hash, number);
            }
            const unsigned value = static_cast<unsigned>(number) | form << kFlipShift;
            entry[0] = static_cast<std::uint8_t>(value >> 8);
            entry[1] = static_cast<std::uint8_t>(value);
        }
    }
    return TileMap{{std::move(*tiles), count * tileBytes}, {std::move(*map), 2 * positions}};
}

}  // namespace

std::variant<TileMap, std::string> EncodeTileMap(ByteView indexes, std::uint32_t width, std::uint32_t height, int side,
                                                 bool flips) {
    return side == 16 ? EncodeTileMapOfSide<true>(indexes, width, height, flips)
                      : EncodeTileMapOfSide<false>(indexes, width, height, flips);
}

std::optional<ByteBuffer> DecodeTileMap(ByteView tiles, ByteView map, std::uint32_t width, std::uint32_t height,
                                        int side) {
    std::optional<ByteBuffer> indexes = MakeZeroedBuffer(std::int64_t{width} * height);
    if (!indexes) {
        return std::nullopt;
    }
    const auto s = static_cast<std::size_t>(side);
    const std::size_t across = width / s, down = height / s;
    for (std::size_t t = 0; t < across * down; ++t) {
        const unsigned value = static_cast<unsigned>(map[2 * t] << 8 | map[2 * t + 1]);
        const std::size_t number = value & ((1U << kFlipShift) - 1);
        const unsigned form = value >> kFlipShift;
        const std::uint8_t* from = tiles.data() + number * s * s;
        std::uint8_t* to = indexes->data() + t / across * s * width + t % across * s;
        for (std::size_t r = 0; r < s; ++r) {
            const std::uint8_t* row = from + ((form & kMirrorDown) != 0 ? s - 1 - r : r) * s;
            for (std::size_t c = 0; c < s; ++c) {
                to[r * width + c] = row[(form & kMirrorAcross) != 0 ? s - 1 - c : c];
            }
        }
    }
    return indexes;
}

}  // namespace bmpconv::cli
