// Hardware sprites. The picture is cut into strips W pixels wide (16, 32
// or 64), left to right. Each strip is one sprite, or with `attached` two:
// the first holds planes 0 and 1, the second planes 2 and 3. A sprite is
//   W / 4 bytes of control words (with control words),
//   for each row, top to bottom: W / 8 bytes of plane 0, W / 8 of plane 1,
//   W / 4 bytes of end words (zero; with control words).
// With a position the control words place strip n at X + n x W, Y:
//   POS = (Y & 0xFF) << 8 | (X >> 1) & 0xFF
//   CTL = (VSTOP & 0xFF) << 8 | ATT << 7 | (Y >> 8 & 1) << 2
//         | (VSTOP >> 8 & 1) << 1 | (X & 1),     VSTOP = Y + height,
// ATT 1 in the second sprite of a pair; at W = 16 the words are POS, CTL,
// at 32 POS, 0, CTL, 0 and at 64 POS, 0, 0, 0, CTL, 0, 0, 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "bmpconv/output_choice.h"
#include "core/converter.h"
#include "simd/simd.h"

namespace bmpconv::cli {

// The highest position the control words can hold, in X and in VSTOP.
inline constexpr int kSpritePositionLimit = 511;

struct SpriteLayout {
    int width = 16;
    bool attached = false;
    bool controlWords = false;
    std::optional<SpritePosition> at;  // zero control words without it
};

// Planes a sprite layout holds: 2, or 4 attached.
[[nodiscard]] int SpritePlanes(const SpriteLayout& layout);

// The fault of a picture whose width is not a multiple of the strip's, or
// of a position the control words cannot hold.
[[nodiscard]] std::optional<std::string> CheckSpriteFit(const SpriteLayout& layout, std::uint32_t width,
                                                        std::uint32_t height);

// The sprites of a picture that CheckSpriteFit passed, encoded with the
// planar kernel of `path` (every path gives the same bytes); nothing when
// the buffer cannot be had.
[[nodiscard]] std::optional<ConvertedData> EncodeSprites(ByteView indexes, std::uint32_t width, std::uint32_t height,
                                                         const SpriteLayout& layout,
                                                         simd::Path path = simd::BestPath());

// The indexes that sprite bytes of this layout show, strips put back side
// by side; nothing when the buffer cannot be had.
[[nodiscard]] std::optional<ByteBuffer> DecodeSprites(ByteView sprites, std::uint32_t width, std::uint32_t height,
                                                      const SpriteLayout& layout);

}  // namespace bmpconv::cli
