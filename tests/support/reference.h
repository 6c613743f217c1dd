// What a run must produce, worked out independently of the product code:
// byte by byte from the file layouts rather than by the loops the product
// runs. The fuzz target checks every output it sees against it, and the
// tests check every fast path against it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/converter.h"

namespace bmpconv::reference {

struct Expected {
    std::string fault;                // the closing fault before the data save
    std::optional<Bytes> data;        // tiles, or the top-down pixels for planeconv
    std::int64_t width = 0, height = 0;
};

inline std::uint32_t Field(const Bytes& file, std::uint64_t offset, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) {
        const std::uint64_t at = offset + static_cast<std::uint64_t>(i);
        value = (value << 8) | (at < file.size() ? file[at] : 0U);
    }
    return value;
}

inline Expected Expect(bool tileconv, const Bytes& file, bool shortRead, bool cancelSource) {
    Expected e;
    if (cancelSource) return {"No Source File Selected\r", {}, 0, 0};
    if (file.empty() || shortRead) return {"File error\r", {}, 0, 0};
    if (Field(file, 0, 2) != 0x4D42) return {"Error! Not a .BMP format file\r", {}, 0, 0};
    if (Field(file, 28, 2) != 8) return {"Error! Must be 256 colour pic!\r", {}, 0, 0};
    if (Field(file, 30, 4) != 0) return {"Error! Pic must have no compression!\r", {}, 0, 0};
    const std::int64_t w = static_cast<std::int32_t>(Field(file, 18, 4));
    const std::int64_t h = static_cast<std::int32_t>(Field(file, 22, 4));
    const std::uint64_t offset = Field(file, 10, 4);
    e.width = w;
    e.height = h;
    if (w > 0 && h > 0 && offset + static_cast<std::uint64_t>(w * h) > file.size()) {
        e.fault = "Error! Pixel data runs past the end of the file!\r";
        return e;
    }
    if (tileconv ? (w % 16 != 0 || h % 16 != 0) : (w % 8 != 0)) {
        e.fault = tileconv ? "Error! Image cannot be divided evenly into 16x16 blocks\r"
                           : "Error! Image width must be multiples of 8 pixels!\r";
        return e;
    }
    if (w * h <= 0 || w * h > static_cast<std::int64_t>(file.size())) {
        e.fault = "Cant create work buffer!\r";
        return e;
    }
    Bytes out;
    if (w > 0 && h > 0) {
        const auto pixel = [&](std::int64_t row, std::int64_t column) {  // row 0 = top
            return file[offset + static_cast<std::uint64_t>((h - 1 - row) * w + column)];
        };
        out.resize(static_cast<std::size_t>(w * h));
        for (std::int64_t n = 0; n < w * h; ++n) {
            if (tileconv) {
                const std::int64_t t = n / 256, k = n % 256, across = w / 16;
                out[static_cast<std::size_t>(n)] = pixel(t / across * 16 + k / 16, t % across * 16 + k % 16);
            } else {
                out[static_cast<std::size_t>(n)] = pixel(n / w, n % w);
            }
        }
    }
    e.data = std::move(out);
    return e;
}

// Output byte n of the planar file: plane n / plane size, then its row and
// its group of eight pixels, bit 7 the leftmost.
inline Bytes Planes(const Bytes& topDown, std::int64_t w, std::int64_t h, int planes) {
    if (w <= 0 || h <= 0) return {};
    const std::int64_t rowBytes = w / 8, planeBytes = h * rowBytes;
    Bytes out(static_cast<std::size_t>(planeBytes * planes));
    for (std::int64_t n = 0; n < static_cast<std::int64_t>(out.size()); ++n) {
        const std::int64_t plane = n / planeBytes, y = n % planeBytes / rowBytes, group = n % rowBytes;
        std::uint8_t byte = 0;
        for (int bit = 7; bit >= 0; --bit) {
            const std::uint8_t index = topDown[static_cast<std::size_t>(y * w + group * 8 + (7 - bit))];
            if ((index >> plane) & 1) byte = static_cast<std::uint8_t>(byte | (1 << bit));
        }
        out[static_cast<std::size_t>(n)] = byte;
    }
    return out;
}

inline Bytes Palette(const Bytes& file, bool twelveBit) {
    // The table follows the info header: 14 + biSize for a header longer
    // than 40 bytes, else 54.
    const std::uint64_t headerSize = Field(file, 14, 4);
    const std::uint64_t table = headerSize > 40 ? 14 + headerSize : 54;
    Bytes out;
    for (std::uint64_t i = 0; i < 256; ++i) {
        const std::uint64_t at = table + 4 * i;
        const std::uint32_t b = Field(file, at, 1), g = Field(file, at + 1, 1), r = Field(file, at + 2, 1);
        if (twelveBit) {
            out.push_back(static_cast<std::uint8_t>(r / 16));
            out.push_back(static_cast<std::uint8_t>(g / 16 * 16 + b / 16));
        } else {
            out.insert(out.end(), {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)});
        }
    }
    return out;
}

inline int PlaneAnswerValue(std::string_view answer) {
    std::size_t i = answer.find_first_not_of(' ');
    if (i == std::string_view::npos) return 0;
    int sign = 1;
    if (answer[i] == '+' || answer[i] == '-') sign = answer[i++] == '-' ? -1 : 1;
    long long value = 0;
    while (i < answer.size() && answer[i] >= '0' && answer[i] <= '9' && value < 100000) {
        value = value * 10 + (answer[i++] - '0');
    }
    return static_cast<int>(sign * value);
}

}  // namespace bmpconv::reference
