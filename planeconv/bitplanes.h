// planeconv's own steps: the width rule, the plane-count question and the
// planar encoding.
//
// Bitplane data file: plane 0 (the least significant bit of each palette
// index) first, then plane 1, and so on. Within a plane the rows run top to
// bottom, eight pixels to a byte, bit 7 the leftmost pixel.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/converter.h"

namespace bmpconv::planeconv {

inline constexpr std::string_view kWidthFault = "Error! Image width must be multiples of 8 pixels!\r";
inline constexpr std::string_view kQuestionTitle = "BMP to raw planar conversion";
inline constexpr std::string_view kPlaneCountPrompt = "Enter number of bitplanes required (1 to 8)";
inline constexpr std::string_view kPlaneCountDefault = "8";
inline constexpr int kMaxPlanes = 8;

// Passes any multiple of 8, zero and negative ones included. Any height.
[[nodiscard]] Fault CheckWidthRule(std::int32_t width, std::int32_t height);

// The value of an answer: leading spaces (not tabs) skipped, one optional
// sign, then the longest run of digits; 0 without digits. Values beyond the
// int range saturate, so they stay out of 1 to 8.
[[nodiscard]] int ReadAnswerValue(std::string_view answer);

// Asks until the answer's value is 1 to 8, and gives that plane count.
[[nodiscard]] int AskPlaneCount(Platform& platform);

// Makes the width x height destination buffer and fills its front with
// `planeCount` planes. Nothing when the buffer cannot be made.
[[nodiscard]] std::optional<ConvertedData> EncodeBitplanes(ByteView workBuffer, std::int32_t width,
                                                           std::int32_t height, int planeCount);

// The same planes interleaved by row: for each row from the top, that row of
// plane 0, then of plane 1, up to the last plane (width / 8 bytes each, bit 7
// the leftmost pixel). Same buffer, same length, same failure.
[[nodiscard]] std::optional<ConvertedData> EncodeInterleavedBitplanes(ByteView workBuffer, std::int32_t width,
                                                                      std::int32_t height, int planeCount);

}  // namespace bmpconv::planeconv
