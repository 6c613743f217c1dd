/*
 * Cuts a picture of one-byte colour indexes into hardware sprites and puts such sprites back into
 * indexes. Both directions take their offsets from one geometry object, so they agree on where a
 * strip, sprite or row lies. The encoder copies the rows band by band into a zeroed buffer and
 * writes the control words last. The fit check has to come first, as neither direction repeats it.
 */
#include "bmpconv/sprites.h"

#include <algorithm>

#include <cstring>
#include <vector>

#include "planeconv/plane_kernels.h"

namespace bmpconv::cli {

namespace {

// Rows are encoded a band at a time, into planes of the band's whole width
// by the planar kernel, and each strip's rows are copied out of them while
// the band's planes are still in the cache.
constexpr std::size_t kBandRows = 8;

// Where each part of the sprite file lies.
struct SpriteGeometry {
    std::size_t strips = 0;
    std::size_t perStrip = 1;     // sprites a strip
    std::size_t rowBytes = 0;     // W / 4: both planes of one row
    std::size_t wordsBytes = 0;   // W / 4 with control words, else 0
    std::size_t spriteBytes = 0;  // one sprite with its words

    // Members are initialised in the order they are declared, and later ones use earlier ones, so
    // that order must stay. A sprite 16 wide and 16 high with control words has rowBytes 4 and
    // spriteBytes 4 x 16 + 2 x 4 = 72.
    SpriteGeometry(const SpriteLayout& layout, std::uint32_t width, std::uint32_t height)
        : strips(width / static_cast<std::uint32_t>(layout.width)),
          perStrip(layout.attached ? 2 : 1),
          rowBytes(static_cast<std::size_t>(layout.width) / 4),
          wordsBytes(layout.controlWords || layout.at ? rowBytes : 0),
          spriteBytes(rowBytes * height + 2 * wordsBytes) {}

    [[nodiscard]] std::size_t SpriteStart(std::size_t strip, std::size_t sprite) const {
        return (strip * perStrip + sprite) * spriteBytes;
    }
    [[nodiscard]] std::size_t RowStart(std::size_t strip, std::size_t sprite, std::size_t y) const {
        return SpriteStart(strip, sprite) + wordsBytes + y * rowBytes;
    }
    [[nodiscard]] std::size_t Length() const { return strips * perStrip * spriteBytes; }
};

// A strip's rows out of a band's planes: for each row, kGroups bytes of
// the low plane, then kGroups of the high plane `planeStride` further on.
// The fixed size lets each copy be a single load and store.
template <std::size_t kGroups>
void CopyStripRows(const std::uint8_t* low, std::size_t planeStride, std::size_t rowStride, std::size_t rows,
                   std::uint8_t* out) {
    for (std::size_t y = 0; y < rows; ++y, out += 2 * kGroups) {
        std::memcpy(out, low + y * rowStride, kGroups);
        std::memcpy(out + kGroups, low + planeStride + y * rowStride, kGroups);
    }
}

void PutWord(std::uint8_t* at, unsigned word) {
    at[0] = static_cast<std::uint8_t>(word >> 8);
    at[1] = static_cast<std::uint8_t>(word);
}

// Positions have nine bits: the low eight of Y and VSTOP and the high eight of X fill whole bytes,
// and the bits left over go into CTL. X 129, Y 300 and height 16 give VSTOP 316, so POS is 0x2C40
// and CTL 0x3C07, or 0x3C87 in the second sprite of a pair.
void FillControlWords(std::uint8_t* words, const SpriteLayout& layout, int x, int y, int height, bool second) {
    const int vstop = y + height;
    const unsigned pos = static_cast<unsigned>((y & 0xFF) << 8 | ((x >> 1) & 0xFF));
    const unsigned ctl = static_cast<unsigned>((vstop & 0xFF) << 8 | (second ? 1 : 0) << 7 | (y >> 8 & 1) << 2 |
                                               (vstop >> 8 & 1) << 1 | (x & 1));
    PutWord(words, pos);
    // CTL is word W / 16: the words between are the wider fetch's zeros.
    PutWord(words + 2 * static_cast<std::size_t>(layout.width / 16), ctl);
}

}  // namespace

int SpritePlanes(const SpriteLayout& layout) { return layout.attached ? 4 : 2; }

std::optional<std::string> CheckSpriteFit(const SpriteLayout& layout, std::uint32_t width, std::uint32_t height) {
    const auto w = static_cast<std::uint32_t>(layout.width);
    if (width % w != 0) {
        return "width " + std::to_string(width) + " is not a multiple of the sprite width " + std::to_string(w);
    }
    // Without strips there is nothing to place, and the unsigned width / w - 1 below would wrap
    // round at width 0.
    if (!layout.at || width == 0) {
        return std::nullopt;
    }
    const std::int64_t vstop = std::int64_t{layout.at->y} + height;
    if (vstop > kSpritePositionLimit) {
        return "VSTOP " + std::to_string(vstop) + " (Y " + std::to_string(layout.at->y) + " + height " +
               std::to_string(height) + ") is past " + std::to_string(kSpritePositionLimit);
    }
    // Strips run to the right, so the last one has the highest X. A width of 320 in strips of 16
    // ends with strip 19: X 200 puts it at 504, which fits, and X 208 at 512, which does not.
    const std::int64_t lastStrip = width / w - 1;
    const std::int64_t lastX = layout.at->x + lastStrip * w;
    if (lastX > kSpritePositionLimit) {
        return "strip " + std::to_string(lastStrip) + " at X " + std::to_string(lastX) + " is past " +
               std::to_string(kSpritePositionLimit);
    }
    return std::nullopt;
}

std::optional<ConvertedData> EncodeSprites(ByteView indexes, std::uint32_t width, std::uint32_t height,
                                           const SpriteLayout& layout, simd::Path path) {
    const SpriteGeometry geometry(layout, width, height);
    // Zeroed, because the end words, the wider formats' filler words and control words without a
    // position are not written afterwards.
    std::optional<ByteBuffer> buffer = MakeZeroedBuffer(static_cast<std::int64_t>(geometry.Length()));
    if (!buffer) {
        return std::nullopt;
    }
    std::uint8_t* out = buffer->data();
    const std::size_t groups = static_cast<std::size_t>(layout.width) / 8;
    const std::size_t rowGroups = width / 8;
    const int planes = SpritePlanes(layout);
    // Sized for a full band and used again for each; in a shorter last band the planes lie closer
    // together, as bandGroups shrinks.
    std::vector<std::uint8_t> bandPlanes(kBandRows * rowGroups * static_cast<std::size_t>(planes));
    for (std::size_t band = 0; band < height; band += kBandRows) {
        const std::size_t rows = std::min<std::size_t>(height - band, kBandRows);
        const std::size_t bandGroups = rows * rowGroups;
        // Plane p of the band at p x bandGroups, its rows rowGroups apart.
        planeconv::EncodePlaneGroups(path, indexes.data() + band * width, bandGroups, planes, bandPlanes.data());
        for (std::size_t strip = 0; strip < geometry.strips; ++strip) {
            for (std::size_t sprite = 0; sprite < geometry.perStrip; ++sprite) {
                // Sprite 1 of a pair starts at plane 2. For a picture 32 wide in attached strips
                // of 16, a full band has rowGroups 4 and bandGroups 32, so that sprite's planes
                // begin at 64 and 96, and strip 1 adds 2 bytes to either.
                const std::uint8_t* low = bandPlanes.data() + 2 * sprite * bandGroups + strip * groups;
                std::uint8_t* row = out + geometry.RowStart(strip, sprite, band);
                switch (groups) {
                    case 2:
                        CopyStripRows<2>(low, bandGroups, rowGroups, rows, row);
                        break;
                    case 4:
                        CopyStripRows<4>(low, bandGroups, rowGroups, rows, row);
                        break;
                    // Meant for 8 groups, a strip 64 wide; any other width would also be copied 8
                    // bytes at a time, so layout.width must be 16, 32 or 64.
                    default:
                        CopyStripRows<8>(low, bandGroups, rowGroups, rows, row);
                        break;
                }
            }
        }
    }
    if (layout.at) {
        for (std::size_t strip = 0; strip < geometry.strips; ++strip) {
            for (std::size_t sprite = 0; sprite < geometry.perStrip; ++sprite) {
                const int x = layout.at->x + static_cast<int>(strip) * layout.width;
                FillControlWords(out + geometry.SpriteStart(strip, sprite), layout, x, layout.at->y,
                                 static_cast<int>(height), sprite == 1);
            }
        }
    }
    return ConvertedData{std::move(*buffer), geometry.Length()};
}

// Reads pixel by pixel and steps over the control words by way of RowStart. The sprite bytes must
// be as long as the geometry's Length() for this size and layout.
std::optional<ByteBuffer> DecodeSprites(ByteView sprites, std::uint32_t width, std::uint32_t height,
                                        const SpriteLayout& layout) {
    std::optional<ByteBuffer> indexes = MakeZeroedBuffer(std::int64_t{width} * height);
    if (!indexes) {
        return std::nullopt;
    }
    const SpriteGeometry geometry(layout, width, height);
    const std::size_t groups = static_cast<std::size_t>(layout.width) / 8;
    for (std::size_t strip = 0; strip < geometry.strips; ++strip) {
        for (std::size_t sprite = 0; sprite < geometry.perStrip; ++sprite) {
            for (std::size_t y = 0; y < height; ++y) {
                const std::uint8_t* row = sprites.data() + geometry.RowStart(strip, sprite, y);
                std::uint8_t* pixels = indexes->data() + y * width + strip * static_cast<std::size_t>(layout.width);
                for (std::size_t x = 0; x < static_cast<std::size_t>(layout.width); ++x) {
                    const unsigned bit = 7 - static_cast<unsigned>(x % 8);
                    const unsigned low = row[x / 8] >> bit & 1U, high = row[groups + x / 8] >> bit & 1U;
                    // Each sprite adds its two bits with an or, which needs the zeroed buffer.
                    // Index 13 (binary 1101) gets 1 from the first sprite and 3 << 2 = 12 from the
                    // second.
                    pixels[x] = static_cast<std::uint8_t>(pixels[x] | (low | high << 1) << (2 * sprite));
                }
            }
        }
    }
    return indexes;
}

}  // namespace bmpconv::cli
