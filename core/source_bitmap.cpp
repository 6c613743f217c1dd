/*
 * Reads header fields out of the loaded bytes, decides whether the picture can be converted, and
 * copies its pixel rows into a buffer with the top row first. CheckSourceImage fills in the sizes
 * and pixel offset that MakeWorkBuffer works from, so it has to run first. Both test that the rows
 * end inside the file, because the final copy works on a raw pointer without the bounds test that
 * ByteAt makes.
 */
#include "core/source_bitmap.h"

#include <algorithm>

#include "core/buffer.h"
#include "core/messages.h"
#include "simd/row_flip.h"

namespace bmpconv {

std::uint8_t ByteAt(ByteView bytes, std::uint64_t offset) {
    return offset < bytes.size() ? bytes[static_cast<std::size_t>(offset)] : 0;
}

std::uint16_t ReadU16(ByteView bytes, std::uint64_t offset) {
    // Low byte first: the bytes 42 4D give 0x4D42. When only the first byte is inside the file,
    // the high half is 0.
    return static_cast<std::uint16_t>(ByteAt(bytes, offset) | (ByteAt(bytes, offset + 1) << 8));
}

std::uint32_t ReadU32(ByteView bytes, std::uint64_t offset) {
    return static_cast<std::uint32_t>(ReadU16(bytes, offset)) |
           (static_cast<std::uint32_t>(ReadU16(bytes, offset + 2)) << 16);
}

std::int32_t ReadI32(ByteView bytes, std::uint64_t offset) {
    return static_cast<std::int32_t>(ReadU32(bytes, offset));
}

std::uint64_t ColourTableOffset(ByteView bytes) {
    const std::uint32_t infoHeaderSize = ReadU32(bytes, kInfoHeaderOffset);
    return kInfoHeaderOffset + std::max(infoHeaderSize, kCoreInfoHeaderSize);
}

namespace {

// True when the picture has rows to copy and they all lie inside the file.
// Computed at 64 bits: offset < 2^32 and width x height < 2^62 cannot wrap.
bool PixelRowsInsideFile(const SourceImage& image) {
    // With pixel data at 1078, a 320 x 200 picture ends at 65078, and a file of exactly that
    // length passes. Callers test HasRowsToCopy first, since a negative product would become a
    // huge unsigned number here.
    const std::uint64_t rowsEnd = static_cast<std::uint64_t>(image.pixelDataOffset) +
                                  static_cast<std::uint64_t>(PixelCount(image.width, image.height));
    return rowsEnd <= image.fileBytes.size();
}

// Each size is tested by itself because two negative ones multiply to a positive pixel count.
bool HasRowsToCopy(const SourceImage& image) { return image.width > 0 && image.height > 0; }

}  // namespace

Fault CheckSourceImage(SourceImage& image) {
    const ByteView bytes = image.fileBytes;
    if (ReadU16(bytes, kSignatureOffset) != kBitmapSignature) {
        return messages::kNotBmp;
    }
    if (ReadU16(bytes, kBitCountOffset) != 8) {
        return messages::kNot256Colours;
    }
    if (ReadU32(bytes, kCompressionOffset) != 0) {
        return messages::kCompressed;
    }
    image.width = ReadI32(bytes, kWidthOffset);
    image.height = ReadI32(bytes, kHeightOffset);
    image.pixelDataOffset = ReadU32(bytes, kPixelDataOffsetField);
    if (HasRowsToCopy(image) && !PixelRowsInsideFile(image)) {
        return messages::kPixelDataPastEnd;
    }
    return std::nullopt;
}

std::optional<WorkBuffer> MakeWorkBuffer(const SourceImage& image) {
    const std::int64_t size = PixelCount(image.width, image.height);
    // Compared as signed numbers: cast to unsigned, a negative size would look larger than the
    // file.
    if (size > static_cast<std::int64_t>(image.fileBytes.size())) {
        return std::nullopt;
    }
    std::optional<WorkBuffer> work = MakeZeroedBuffer(size);
    // Sizes of -4 and -2 reach this point with a buffer of 8 zero bytes, which is returned as it
    // is.
    if (!work || !HasRowsToCopy(image)) {
        return work;
    }
    if (!PixelRowsInsideFile(image)) {
        return std::nullopt;  // unchecked image; never read outside the file
    }
    // File rows run bottom-up; the buffer runs top-down.
    simd::CopyRowsBottomUp(simd::BestPath(), image.fileBytes.data() + image.pixelDataOffset,
                           static_cast<std::size_t>(image.width), static_cast<std::size_t>(image.height),
                           work->data());
    return work;
}

}  // namespace bmpconv
