/*
 * Reads a PNG's signature, header and chunk list straight from its bytes, without decompressing
 * anything. ReadPngHeader comes first: the header it returns is what the other checks take, and a
 * file that yields one is long enough for the chunk walk. CheckPngSize and ReadPngColourKey both
 * run on ForEachChunk, which hands chunks to a callback until that callback returns false. Chunk
 * checksums are not compared here, so an accepted file can still fail to decode.
 */
#include "bmpconv/png_layout.h"

#include <algorithm>

#include "bmpconv/picture_making.h"

namespace bmpconv::cli {

namespace {

constexpr std::size_t kSignatureBytes = 8;

// Needs four readable bytes from `at`. Each byte is widened first, as a plain byte would be
// promoted to signed int and 0x80 or more shifted by 24 would reach its sign bit.
std::uint32_t BigEndian32(ByteView bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 | std::uint32_t{bytes[at + 2]} << 8 |
           bytes[at + 3];
}

// `at` is the chunk's start, its length field; the type follows four bytes later.
bool TypeIs(ByteView png, std::size_t at, std::string_view type) {
    return std::equal(type.begin(), type.end(), png.begin() + static_cast<std::ptrdiff_t>(at + 4));
}

// Calls `visit(type offset, data)` for each whole chunk, in order, until
// IEND or the first chunk that does not fit the file.
template <typename Visit>
void ForEachChunk(ByteView png, Visit visit) {
    std::size_t at = kSignatureBytes;
    // A chunk takes 12 bytes besides its data: length, type and checksum. The subtraction is
    // unsigned, so `png` must hold at least the 8 signature bytes; after that the length check
    // keeps `at` within the file.
    while (png.size() - at >= 12) {
        const std::uint32_t length = BigEndian32(png, at);
        // Compared by subtracting, so a huge length cannot wrap a sum. In a 100-byte file with a
        // chunk at 33, at most 100 - 33 - 12 = 55 data bytes fit.
        if (length > png.size() - at - 12) {
            return;
        }
        if (TypeIs(png, at, "IEND") || !visit(at, png.subspan(at + 8, length))) {
            return;
        }
        at += 12 + std::size_t{length};
    }
}

unsigned Channels(PngColour colour) {
    switch (colour) {
        case PngColour::Rgb: return 3;
        case PngColour::GreyAlpha: return 2;
        case PngColour::Rgba: return 4;
        case PngColour::Grey:
        case PngColour::Indexed: break;
    }
    return 1;
}

}  // namespace

bool LooksLikePng(ByteView bytes) {
    static constexpr std::uint8_t kSignature[kSignatureBytes] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return bytes.size() >= kSignatureBytes && std::equal(std::begin(kSignature), std::end(kSignature), bytes.begin());
}

std::optional<PngHeader> ReadPngHeader(ByteView png) {
    // The size test stands before the reads because they do no bounds check: 8 + 8 + 13 = 29 bytes
    // reach the end of the header's data.
    if (!LooksLikePng(png) || png.size() < kSignatureBytes + 8 + 13 || BigEndian32(png, kSignatureBytes) != 13 ||
        !TypeIs(png, kSignatureBytes, "IHDR")) {
        return std::nullopt;
    }
    const ByteView fields = png.subspan(kSignatureBytes + 8, 13);
    // The colour byte is cast unchecked, so `colour` may hold a value the enum does not name;
    // Channels counts such a value as one channel.
    return PngHeader{BigEndian32(fields, 0), BigEndian32(fields, 4), fields[8], static_cast<PngColour>(fields[9]),
                     fields[12] != 0};
}

bool IsIndexedPng(const PngHeader& header) {
    return header.colour == PngColour::Indexed || (header.colour == PngColour::Grey && header.bitDepth < 8);
}

std::optional<std::string> CheckPngSize(ByteView png, const PngHeader& header) {
    if (auto fault = CheckPictureSize(header.width, header.height)) {
        return *fault;
    }
    std::uint64_t compressed = 0;
    ForEachChunk(png, [&](std::size_t at, ByteView data) {
        if (TypeIs(png, at, "IDAT")) {
            compressed += data.size();
        }
        return true;
    });
    // Each row is its filter byte and its samples; an interlaced picture
    // has more rows (one set a pass), so this is the least it can need.
    const std::uint64_t rowBytes =
        1 + PackedRowBytes(header.width, header.bitDepth * static_cast<int>(Channels(header.colour)));
    const std::uint64_t needed = rowBytes * header.height;
    // For 100 x 100 RGBA at 8 bits a row needs 401 bytes and the picture 40100: 38 compressed
    // bytes give at most 39216 and are refused, 39 give 40248 and pass.
    if (compressed * kDeflateMostExpansion < needed) {
        return std::string(kDamagedPngPrefix) + std::to_string(compressed) + " bytes of image data cannot hold " +
               std::to_string(header.width) + " x " + std::to_string(header.height) + " pixels";
    }
    return std::nullopt;
}

std::optional<std::array<std::uint16_t, 3>> ReadPngColourKey(ByteView png, const PngHeader& header) {
    if (header.colour != PngColour::Grey && header.colour != PngColour::Rgb) {
        return std::nullopt;
    }
    const std::size_t samples = header.colour == PngColour::Grey ? 1 : 3;
    std::optional<std::array<std::uint16_t, 3>> key;
    ForEachChunk(png, [&](std::size_t at, ByteView data) {
        if (TypeIs(png, at, "IDAT")) {
            return false;  // tRNS comes before the image data
        }
        // A tRNS too short for its samples is passed over and the walk goes on.
        if (TypeIs(png, at, "tRNS") && data.size() >= 2 * samples) {
            std::array<std::uint16_t, 3> values{};
            for (std::size_t i = 0; i < 3; ++i) {
                // Grey has one sample, so all three values read offset 0; RGB reads offsets 0, 2
                // and 4.
                const std::size_t from = 2 * std::min(i, samples - 1);
                values[i] = static_cast<std::uint16_t>(data[from] << 8 | data[from + 1]);
            }
            key = values;
            return false;
        }
        return true;
    });
    return key;
}

std::string PngFormatName(const PngHeader& header) {
    std::string name = "PNG ";
    switch (header.colour) {
        case PngColour::Grey: name += "grey"; break;
        case PngColour::Rgb: name += "RGB"; break;
        case PngColour::Indexed: name += "indexed"; break;
        case PngColour::GreyAlpha: name += "grey+alpha"; break;
        case PngColour::Rgba: name += "RGBA"; break;
    }
    name += ' ';
    name += std::to_string(header.bitDepth);
    name += "-bit";
    if (header.interlaced) {
        name += " interlaced";
    }
    return name;
}

}  // namespace bmpconv::cli
