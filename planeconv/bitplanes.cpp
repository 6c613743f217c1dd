/*
 * Turns a picture of one palette index per byte into bitplanes, stored plane after plane or
 * interleaved by row. AskPlaneCount repeats its question until ReadAnswerValue gives a usable
 * count, which the encoders then take. Both encoders write to the front of a zeroed buffer and
 * report the filled part as the length. Neither checks that the width is a multiple of 8, so
 * CheckWidthRule must have passed first.
 */
#include "planeconv/bitplanes.h"

#include <climits>
#include <string>

#include "core/buffer.h"
#include "core/source_bitmap.h"
#include "planeconv/plane_kernels.h"

namespace bmpconv::planeconv {

Fault CheckWidthRule(std::int32_t width, std::int32_t /*height*/) {
    // The unsigned cast keeps the low three bits of negative widths: -16 passes, -4 leaves 4 and
    // fails.
    if ((static_cast<std::uint32_t>(width) & 7U) != 0) {
        return kWidthFault;
    }
    return std::nullopt;
}

int ReadAnswerValue(std::string_view answer) {
    std::size_t at = 0;
    while (at < answer.size() && answer[at] == ' ') {
        ++at;
    }
    bool negative = false;
    if (at < answer.size() && (answer[at] == '-' || answer[at] == '+')) {
        negative = answer[at] == '-';
        ++at;
    }
    long long value = 0;
    for (; at < answer.size() && answer[at] >= '0' && answer[at] <= '9'; ++at) {
        // Once the value exceeds INT_MAX further digits are read but not added, so a long answer
        // cannot overflow the long long.
        if (value <= INT_MAX) {
            value = value * 10 + (answer[at] - '0');
        }
    }
    if (value > INT_MAX) {
        value = INT_MAX;
    }
    return negative ? -static_cast<int>(value) : static_cast<int>(value);
}

int AskPlaneCount(Platform& platform) {
    while (true) {
        const std::string answer =
            platform.AskText(kQuestionTitle, kPlaneCountPrompt, kPlaneCountDefault);
        const int value = ReadAnswerValue(answer);
        if (value >= 1 && value <= kMaxPlanes) {
            return value;
        }
    }
}

std::optional<ConvertedData> EncodeBitplanes(ByteView workBuffer, std::int32_t width,
                                             std::int32_t height, int planeCount) {
    std::optional<ByteBuffer> buffer = MakeZeroedBuffer(PixelCount(width, height));
    if (!buffer) {
        return std::nullopt;
    }
    ConvertedData data{std::move(*buffer), 0};
    if (width <= 0 || height <= 0) {
        return data;  // no rows to encode: the bitplane data is empty
    }
    // Rows follow one another and hold whole groups of eight pixels, so the
    // planes are encoded over the picture as one run of groups.
    const std::size_t groups = static_cast<std::size_t>(width) / 8 * static_cast<std::size_t>(height);
    EncodePlaneGroups(simd::BestPath(), workBuffer.data(), groups, planeCount, data.buffer.data());
    data.length = groups * static_cast<std::size_t>(planeCount);
    return data;
}

std::optional<ConvertedData> EncodeInterleavedBitplanes(ByteView workBuffer, std::int32_t width,
                                                        std::int32_t height, int planeCount) {
    std::optional<ByteBuffer> buffer = MakeZeroedBuffer(PixelCount(width, height));
    if (!buffer) {
        return std::nullopt;
    }
    ConvertedData data{std::move(*buffer), 0};
    if (width <= 0 || height <= 0 || planeCount < 1 || planeCount > kMaxPlanes) {
        return data;
    }
    // One row is a run of width / 8 groups: plane p of row y goes to
    // (y * planes + p) * rowBytes.
    const std::size_t rowBytes = static_cast<std::size_t>(width) / 8;
    const std::size_t rowsOut = rowBytes * static_cast<std::size_t>(planeCount);
    // Each row is a run of its own, which is what interleaves the planes. At width 16 with three
    // planes, plane 2 of row 1 starts at (1 * 3 + 2) * 2 = 10.
    EncodePlaneRuns(simd::BestPath(), workBuffer.data(), rowBytes, static_cast<std::size_t>(height), planeCount,
                    data.buffer.data());
    data.length = rowsOut * static_cast<std::size_t>(height);
    return data;
}

}  // namespace bmpconv::planeconv
