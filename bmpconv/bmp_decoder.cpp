#include "bmpconv/bmp_decoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>

#include "bmpconv/picture_making.h"
#include "core/messages.h"
#include "core/palette.h"
#include "core/source_bitmap.h"
#include "simd/row_flip.h"

namespace bmpconv::cli {

namespace {

enum Compression : std::uint32_t { kNone = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6 };

constexpr std::uint32_t kOs2Version1HeaderSize = 12;
constexpr std::uint32_t kWindowsHeaderSize = 40;
constexpr std::uint32_t kOs2Version2HeaderSize = 64;

std::string Text(std::string_view message) {
    if (!message.empty() && message.back() == '\r') {
        message.remove_suffix(1);
    }
    return std::string(message);
}

std::string WithReason(std::string_view message, const std::string& reason) {
    return Text(message) + " (" + reason + ")";
}

std::string Damaged(const std::string& reason) { return "damaged BMP: " + reason; }

// --- the dialog programs' bitmaps -------------------------------------------

// True for a header whose fields at offsets 18 to 33 are width, height,
// planes, bits a pixel and compression, as the dialog programs take them:
// any but the OS/2 headers of 12 to 39 bytes.
bool HasWindowsFieldOffsets(ByteView file) {
    const std::uint32_t headerSize = ReadU32(file, kInfoHeaderOffset);
    return headerSize < kOs2Version1HeaderSize || headerSize >= kWindowsHeaderSize;
}

bool IsDialogBitmap(ByteView file) {
    if (!HasWindowsFieldOffsets(file) || ReadU16(file, kBitCountOffset) != 8 || ReadU32(file, kCompressionOffset) != 0) {
        return false;
    }
    // A top-down picture is no picture to the dialog programs, and they read
    // rows of exactly width bytes, without the padding to 4 bytes that BMP
    // rows have. Either is read below as the header says. (The dialog
    // programs convert neither: both size rules need a width of a multiple
    // of 8.)
    const std::int32_t width = ReadI32(file, kWidthOffset);
    return !(width > 0 && ReadI32(file, kHeightOffset) < 0) && width % 4 == 0;
}

// The 256 entries as the dialog programs' palette file holds them.
Palette DialogPalette(ByteView file) {
    const PaletteBytes bytes = EncodePalette(file, PaletteFormat::Bits24);
    const ByteView rgb = bytes.View();
    Palette palette(kPaletteEntries);
    for (std::size_t i = 0; i < kPaletteEntries; ++i) {
        palette[i] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
    }
    return palette;
}

DecodeOutcome DecodeDialogBitmap(ByteView file) {
    const std::int32_t width = ReadI32(file, kWidthOffset);
    const std::int32_t height = ReadI32(file, kHeightOffset);
    const std::uint32_t offset = ReadU32(file, kPixelDataOffsetField);
    DecodedPicture decoded{{}, "BMP 8-bit"};
    Picture& picture = decoded.picture;
    if (width < 0 && height < 0) {
        picture.width = static_cast<std::uint32_t>(-static_cast<std::int64_t>(width));
        picture.height = static_cast<std::uint32_t>(-static_cast<std::int64_t>(height));
        picture.palette = DialogPalette(file);
        return decoded;
    }
    if (width <= 0 || height <= 0) {
        return Text(messages::kNoWorkBuffer);
    }
    const std::uint64_t pixels = static_cast<std::uint64_t>(PixelCount(width, height));
    if (std::uint64_t{offset} + pixels > file.size()) {
        return WithReason(messages::kPixelDataPastEnd, std::to_string(std::uint64_t{offset} + pixels) +
                                                           " bytes needed, " + std::to_string(file.size()) +
                                                           " in the file");
    }
    if (!MakeIndexes(picture, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height))) {
        return NoMemoryText();
    }
    // Rows of exactly width bytes, bottom row first: the dialog programs'
    // row copy, on the widest vector path the processor has.
    simd::CopyRowsBottomUp(simd::BestPath(), file.data() + offset, static_cast<std::size_t>(width),
                           static_cast<std::size_t>(height), picture.indexes.data());
    picture.palette = DialogPalette(file);
    return decoded;
}

// --- every other BMP ---------------------------------------------------

struct Header {
    std::uint32_t headerSize = 0;
    bool os2 = false;
    std::int64_t width = 0;
    std::int64_t height = 0;  // negative: top-down
    unsigned bits = 0;
    std::uint32_t compression = kNone;
    std::uint32_t coloursUsed = 0;
    std::uint32_t pixelOffset = 0;
    std::uint64_t tableOffset = 0;
    unsigned tableEntryBytes = 4;
    // Red, green, blue and alpha masks of a colour pixel; alpha 0: opaque.
    std::array<std::uint32_t, 4> masks{};
};

std::optional<std::string> ReadHeader(ByteView file, Header& header) {
    header.headerSize = ReadU32(file, kInfoHeaderOffset);
    header.pixelOffset = ReadU32(file, kPixelDataOffsetField);
    const std::uint32_t size = header.headerSize;
    if (size == kOs2Version1HeaderSize) {
        header.os2 = true;
        header.width = ReadU16(file, 18);
        header.height = ReadU16(file, 20);
        header.bits = ReadU16(file, 24);
        header.tableOffset = kInfoHeaderOffset + size;
        header.tableEntryBytes = 3;
        header.masks = {0xFF0000, 0xFF00, 0xFF, 0};  // for 24 bits, the one colour depth it has
        return std::nullopt;
    }
    if (size < 16) {
        // No header bmpconv knows: the dialog programs' fault for it, from
        // the fields where they read them.
        return Text(ReadU16(file, kBitCountOffset) != 8 ? messages::kNot256Colours : messages::kCompressed);
    }
    header.os2 = size < kWindowsHeaderSize || size == kOs2Version2HeaderSize;
    header.width = ReadI32(file, kWidthOffset);
    header.height = ReadI32(file, kHeightOffset);
    header.bits = ReadU16(file, kBitCountOffset);
    header.compression = size >= 20 ? ReadU32(file, kCompressionOffset) : kNone;
    header.coloursUsed = size >= 36 ? ReadU32(file, 46) : 0;
    header.tableOffset = kInfoHeaderOffset + std::uint64_t{size};
    if (header.os2 && header.compression != kNone && header.compression != kRle8 && header.compression != kRle4) {
        // OS/2 2.x's compression 3 and 4 are Huffman and RLE24, not masks.
        return WithReason(messages::kCompressed, "OS/2 compression " + std::to_string(header.compression));
    }
    if (header.compression == kBitFields || header.compression == kAlphaBitFields) {
        const bool withAlpha = header.compression == kAlphaBitFields || size >= 56;
        header.masks = {ReadU32(file, 54), ReadU32(file, 58), ReadU32(file, 62), withAlpha ? ReadU32(file, 66) : 0};
        if (size == kWindowsHeaderSize) {
            header.tableOffset += header.compression == kAlphaBitFields ? 16 : 12;
        }
    } else if (header.bits == 16) {
        header.masks = {0x7C00, 0x03E0, 0x001F, 0};
    } else if (header.bits == 24 || header.bits == 32) {
        header.masks = {0xFF0000, 0xFF00, 0xFF, header.bits == 32 && size >= 56 ? ReadU32(file, 66) : 0};
    }
    return std::nullopt;
}

std::optional<std::string> CheckKind(const Header& header) {
    const unsigned bits = header.bits;
    const std::uint32_t compression = header.compression;
    const bool indexed = bits == 1 || bits == 4 || bits == 8;
    const bool colour = bits == 16 || bits == 24 || bits == 32;
    if (!indexed && !colour) {
        return WithReason(messages::kNot256Colours,
                          std::to_string(bits) + " bits a pixel; bmpconv reads 1, 4, 8, 16, 24 and 32");
    }
    const bool fits = compression == kNone || (compression == kRle8 && bits == 8) ||
                      (compression == kRle4 && bits == 4) ||
                      ((compression == kBitFields || compression == kAlphaBitFields) && (bits == 16 || bits == 32));
    if (!fits) {
        return WithReason(messages::kCompressed, "compression " + std::to_string(compression) + " with " +
                                                     std::to_string(bits) + " bits a pixel");
    }
    if (header.width <= 0 || header.height == 0 || header.height < -0x7FFFFFFFLL) {
        return WithReason(messages::kNoWorkBuffer, "a size of " + std::to_string(header.width) + " x " +
                                                       std::to_string(header.height));
    }
    if (colour) {
        for (const std::uint32_t mask : header.masks) {
            const bool inPixel = bits == 32 || (mask >> bits) == 0;
            const std::uint32_t run = mask == 0 ? 0 : mask >> std::countr_zero(mask);
            if (!inPixel || (run & (run + 1)) != 0) {
                char hex[16];
                std::snprintf(hex, sizeof hex, "%08X", mask);
                return Damaged("the colour mask 0x" + std::string(hex) + " is not one run of the pixel's bits");
            }
        }
    }
    return std::nullopt;
}

std::string FormatOf(const Header& header) {
    std::string format = header.os2 ? "BMP OS/2 " : "BMP ";
    format += std::to_string(header.bits) + "-bit";
    if (header.compression == kRle8) format += " RLE8";
    if (header.compression == kRle4) format += " RLE4";
    if (header.compression == kBitFields || header.compression == kAlphaBitFields) format += " bit fields";
    if (header.height < 0) format += " top-down";
    return format;
}

Palette ReadColourTable(ByteView file, const Header& header) {
    const std::uint32_t most = 1U << header.bits;
    const std::uint32_t count = header.coloursUsed > 0 && header.coloursUsed < most ? header.coloursUsed : most;
    Palette palette(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t at = header.tableOffset + std::uint64_t{i} * header.tableEntryBytes;
        palette[i] = {ByteAt(file, at + 2), ByteAt(file, at + 1), ByteAt(file, at)};
    }
    return palette;
}

// The picture row that the file's n-th stored row is.
std::size_t PictureRow(const Header& header, std::uint64_t stored, std::uint64_t height) {
    return static_cast<std::size_t>(header.height < 0 ? stored : height - 1 - stored);
}

// Walks RLE8 or RLE4 codes over the picture. With `indexes` null it only
// checks them; otherwise it also writes the pixels (width x height, top
// row first, zero-filled before). Pixels of a run past the end of its row
// are dropped: writers encode rows with their padding.
std::optional<std::string> WalkRle(ByteView data, const Header& header, std::uint32_t width, std::uint32_t height,
                                   std::uint8_t* indexes) {
    const std::string name = header.bits == 8 ? "RLE8" : "RLE4";
    std::size_t at = 0;
    std::uint64_t x = 0, y = 0;  // y counts stored rows
    const auto pastLastRow = [&] { return Damaged("an " + name + " run after the last row"); };
    const auto cutShort = [&] {
        return WithReason(messages::kPixelDataPastEnd, "the " + name + " codes end in row " + std::to_string(y));
    };
    while (true) {
        if (data.size() - at < 2) {
            if (y >= height) {
                return std::nullopt;  // the codes cover every row
            }
            return cutShort();
        }
        const unsigned count = data[at], second = data[at + 1];
        at += 2;
        if (count > 0) {
            if (y >= height) return pastLastRow();
            const std::uint64_t kept = std::min<std::uint64_t>(count, width - x);
            if (indexes != nullptr && kept > 0) {
                std::uint8_t* out = indexes + PictureRow(header, y, height) * width + x;
                if (header.bits == 8) {
                    std::memset(out, static_cast<int>(second), static_cast<std::size_t>(kept));
                } else {
                    for (std::uint64_t i = 0; i < kept; ++i) {
                        out[i] = static_cast<std::uint8_t>(i % 2 == 0 ? second >> 4 : second & 15);
                    }
                }
            }
            x += kept;
            continue;
        }
        if (second == 0) {  // end of row
            if (y >= height) return Damaged("an " + name + " end of row after the last row");
            x = 0;
            ++y;
        } else if (second == 1) {  // end of picture
            return std::nullopt;
        } else if (second == 2) {  // delta
            if (data.size() - at < 2) {
                return cutShort();
            }
            x += data[at];
            y += data[at + 1];
            at += 2;
            if (x > width || y > height) return Damaged("an " + name + " delta goes past the picture");
        } else {  // `second` pixels as they are, padded to a 16-bit boundary
            const std::size_t bytes = header.bits == 8 ? second : (second + 1) / 2;
            const std::size_t padded = bytes + (bytes & 1);
            if (data.size() - at < padded) {
                return cutShort();
            }
            if (y >= height) return pastLastRow();
            const auto kept = static_cast<std::size_t>(std::min<std::uint64_t>(second, width - x));
            if (indexes != nullptr && kept > 0) {
                std::uint8_t* out = indexes + PictureRow(header, y, height) * width + x;
                if (header.bits == 8) {
                    std::memcpy(out, data.data() + at, kept);
                } else {
                    UnpackRow(data.subspan(at, bytes), 4, std::span<std::uint8_t>(out, kept));
                }
            }
            x += kept;
            at += padded;
        }
    }
}

// RLE codes can skip any number of pixels (to the end of a row, by a delta
// or to the end of the picture), so no expansion follows from them. An RLE
// picture may have at most as many pixels a byte of codes as a PNG can:
// 1032 bytes of deflated rows, eight 1-bit pixels each. A blank 16384 x
// 16384 picture, an end of row a row, has 8192.
constexpr std::uint64_t kMostRlePixelsPerByte = 1032 * 8;

DecodeOutcome DecodeRle(ByteView file, const Header& header, std::uint32_t width, std::uint32_t height) {
    const ByteView data = header.pixelOffset < file.size() ? file.subspan(header.pixelOffset) : ByteView();
    if (std::uint64_t{width} * height > data.size() * kMostRlePixelsPerByte) {
        return Damaged(std::to_string(data.size()) + " bytes of " + (header.bits == 8 ? "RLE8" : "RLE4") +
                       " codes cannot hold " + std::to_string(width) + " x " + std::to_string(height) + " pixels");
    }
    if (auto fault = WalkRle(data, header, width, height, nullptr)) {
        return *fault;
    }
    DecodedPicture decoded{{}, FormatOf(header)};
    if (!MakeIndexes(decoded.picture, width, height)) {
        return NoMemoryText();
    }
    if (auto fault = WalkRle(data, header, width, height, decoded.picture.indexes.data())) {
        return *fault;
    }
    decoded.picture.palette = ReadColourTable(file, header);
    return decoded;
}

// A field of `bits` bits (1 to 32) as 8 bits: its top 8, or for a narrower
// field its bits repeated (v << 3 | v >> 2 for 5 bits).
std::uint8_t Widen(std::uint32_t value, int bits) {
    if (bits >= 8) {
        return static_cast<std::uint8_t>(value >> (bits - 8));
    }
    std::uint32_t wide = 0;
    for (int position = 8 - bits; position > -bits; position -= bits) {
        wide |= position >= 0 ? value << position : value >> -position;
    }
    return static_cast<std::uint8_t>(wide);
}

struct Field {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
};

Field FieldOf(std::uint32_t mask) {
    if (mask == 0) {
        return {};
    }
    const int shift = std::countr_zero(mask);
    return {mask, shift, std::popcount(mask)};
}

void DecodeColourRow(const std::uint8_t* in, unsigned bytesPerPixel, const std::array<Field, 4>& fields,
                     std::span<std::uint8_t> out) {
    const std::size_t width = out.size() / 4;
    for (std::size_t x = 0; x < width; ++x, in += bytesPerPixel) {
        std::uint32_t pixel = 0;
        for (unsigned b = 0; b < bytesPerPixel; ++b) {
            pixel |= std::uint32_t{in[b]} << (8 * b);
        }
        for (std::size_t c = 0; c < 4; ++c) {
            const Field& f = fields[c];
            out[4 * x + c] = f.bits == 0 ? (c == 3 ? 0xFF : 0) : Widen((pixel & f.mask) >> f.shift, f.bits);
        }
    }
}

DecodeOutcome DecodeRows(ByteView file, const Header& header, std::uint32_t width, std::uint32_t height) {
    const std::uint64_t rowBytes = PackedRowBytes(width, static_cast<int>(header.bits));
    const std::uint64_t stride = (rowBytes + 3) / 4 * 4;
    // The last row need not carry its padding.
    const std::uint64_t end = std::uint64_t{header.pixelOffset} + stride * (height - 1) + rowBytes;
    if (end > file.size()) {
        return WithReason(messages::kPixelDataPastEnd, std::to_string(end) + " bytes needed, " +
                                                           std::to_string(file.size()) + " in the file");
    }
    DecodedPicture decoded{{}, FormatOf(header)};
    Picture& picture = decoded.picture;
    const bool indexed = header.bits <= 8;
    if (!(indexed ? MakeIndexes(picture, width, height) : MakeColourForm(picture, width, height))) {
        return NoMemoryText();
    }
    const std::array<Field, 4> fields{FieldOf(header.masks[0]), FieldOf(header.masks[1]), FieldOf(header.masks[2]),
                                      FieldOf(header.masks[3])};
    for (std::uint64_t stored = 0; stored < height; ++stored) {
        const ByteView in = file.subspan(static_cast<std::size_t>(header.pixelOffset + stored * stride),
                                         static_cast<std::size_t>(rowBytes));
        const std::size_t row = PictureRow(header, stored, height);
        if (indexed) {
            UnpackRow(in, static_cast<int>(header.bits), picture.indexes.Writable().subspan(row * width, width));
        } else {
            DecodeColourRow(in.data(), header.bits / 8, fields,
                            picture.rgba.Writable().subspan(row * width * 4, std::size_t{width} * 4));
        }
    }
    if (indexed) {
        picture.palette = ReadColourTable(file, header);
    }
    return decoded;
}

}  // namespace

bool LooksLikeBmp(ByteView bytes) { return ReadU16(bytes, kSignatureOffset) == kBitmapSignature; }

DecodeOutcome DecodeBmp(ByteView file) {
    if (!LooksLikeBmp(file)) {
        return Text(messages::kNotBmp);
    }
    if (IsDialogBitmap(file)) {
        return DecodeDialogBitmap(file);
    }
    Header header;
    if (auto fault = ReadHeader(file, header)) {
        return *fault;
    }
    if (auto fault = CheckKind(header)) {
        return *fault;
    }
    const std::uint64_t width = static_cast<std::uint64_t>(header.width);
    const std::uint64_t height = static_cast<std::uint64_t>(header.height < 0 ? -header.height : header.height);
    if (auto fault = CheckPictureSize(width, height)) {
        return *fault;
    }
    const auto w = static_cast<std::uint32_t>(width), h = static_cast<std::uint32_t>(height);
    if (header.compression == kRle8 || header.compression == kRle4) {
        return DecodeRle(file, header, w, h);
    }
    return DecodeRows(file, header, w, h);
}

}  // namespace bmpconv::cli
