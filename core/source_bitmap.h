// The source bitmap: reading its header, checking it, and turning its
// bottom-up pixel rows into the top-down work buffer.
//
// Every read goes through ByteAt and friends, which give 0 for any byte past
// the end of the file, so nothing ever reads outside the loaded bytes.
#pragma once

#include <cstdint>
#include <optional>

#include "core/converter.h"

namespace bmpconv {

inline constexpr std::uint16_t kBitmapSignature = 0x4D42;  // "BM"
inline constexpr std::uint64_t kSignatureOffset = 0;
inline constexpr std::uint64_t kPixelDataOffsetField = 10;
inline constexpr std::uint64_t kWidthOffset = 18;
inline constexpr std::uint64_t kHeightOffset = 22;
inline constexpr std::uint64_t kBitCountOffset = 28;
inline constexpr std::uint64_t kCompressionOffset = 30;
inline constexpr std::uint64_t kInfoHeaderOffset = 14;  // biSize, the info header's length
inline constexpr std::uint32_t kCoreInfoHeaderSize = 40;

[[nodiscard]] std::uint8_t ByteAt(ByteView bytes, std::uint64_t offset);
[[nodiscard]] std::uint16_t ReadU16(ByteView bytes, std::uint64_t offset);
[[nodiscard]] std::uint32_t ReadU32(ByteView bytes, std::uint64_t offset);
[[nodiscard]] std::int32_t ReadI32(ByteView bytes, std::uint64_t offset);

// Where the 256-entry colour table begins: right after the info header. A
// longer header (108 or 124 bytes, with colour masks in it) puts it at
// 14 + biSize, computed at 64 bits; a header of 40 bytes or less, or one
// that gives no size, at 54. The table is always taken as 256 entries.
[[nodiscard]] std::uint64_t ColourTableOffset(ByteView bytes);

// width x height, exact at 64 bits.
[[nodiscard]] constexpr std::int64_t PixelCount(std::int32_t width, std::int32_t height) {
    return static_cast<std::int64_t>(width) * static_cast<std::int64_t>(height);
}

// The header tests in their order (signature, 8 bits per pixel, no
// compression); when they pass, takes width, height and pixel-data offset
// into `image`. A picture of positive size whose pixel rows end past the end
// of the file is refused after those tests.
[[nodiscard]] Fault CheckSourceImage(SourceImage& image);

// The work buffer for a checked image: width x height bytes, the top image
// row first. Nothing when the size is zero or less, larger than the file
// itself (the buffer only ever holds the file's own pixels), or the memory
// cannot be had. When either size is negative no row is copied.
[[nodiscard]] std::optional<WorkBuffer> MakeWorkBuffer(const SourceImage& image);

}  // namespace bmpconv
