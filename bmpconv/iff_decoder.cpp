/*
 * Decodes ILBM and PBM pictures from a byte view into palette indexes and a palette, and can read
 * the colour map alone. Both entry points test the signature, then walk the chunks into a record
 * of views into the file, so the file's bytes must outlive that record. DecodeIff checks the
 * header's values before any layout arithmetic depends on them, then unpacks the body row by row
 * through one reused buffer and spreads or copies each row into the indexes. Faults come back as
 * text, and an empty optional from a checking step means that decoding goes on.
 */
#include "bmpconv/iff_decoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "bmpconv/picture_making.h"

namespace bmpconv::cli {

namespace {

constexpr std::uint32_t kCamgHam = 0x800;
constexpr std::uint32_t kCamgExtraHalfBrite = 0x80;
constexpr unsigned kMaskPlaneMasking = 1;

// Nothing is checked here: the caller makes sure that at + 3 lies inside the bytes. Widening to 32
// bits first keeps the shift by 24 away from the sign bit of an int.
std::uint32_t BigEndian32(ByteView bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 | std::uint32_t{bytes[at + 2]} << 8 |
           bytes[at + 3];
}

std::uint16_t BigEndian16(ByteView bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

// Compares without a bounds test, so callers first make sure that the whole id fits: 12 bytes for
// the signature, 8 for a chunk's start.
bool IdIs(ByteView bytes, std::size_t at, std::string_view id) {
    return std::equal(id.begin(), id.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

std::string Damaged(const std::string& reason, bool chunky) {
    return std::string(chunky ? "damaged PBM: " : "damaged ILBM: ") + reason;
}

struct Chunks {
    bool chunky = false;  // PBM
    std::optional<ByteView> header, colourMap, body;
    std::uint32_t viewModes = 0;  // CAMG
};

// Needs a file that passed LooksLikeIffPicture, since its first 12 bytes are read unchecked. The
// walk ends at the first BODY, so chunks after it are not seen, while a repeated BMHD, CMAP or
// CAMG before it replaces the earlier one. A missing chunk is no fault here, because the two
// callers need different ones.
std::optional<std::string> ReadChunks(ByteView file, Chunks& chunks) {
    // Set before the first check, so that every fault text below names the right kind.
    chunks.chunky = IdIs(file, 8, "PBM ");
    // The stored length counts from byte 8. The sum is made in 64 bits so that a length near 2^32
    // cannot wrap; bytes after formEnd are ignored.
    const std::uint64_t formEnd = 8 + std::uint64_t{BigEndian32(file, 4)};
    if (formEnd > file.size()) {
        return Damaged("the FORM of " + std::to_string(formEnd) + " bytes is cut short at " +
                           std::to_string(file.size()),
                       chunks.chunky);
    }
    std::size_t at = 12;
    if (formEnd < at) {
        return Damaged("a FORM of " + std::to_string(formEnd) + " bytes holds no type", chunks.chunky);
    }
    while (!chunks.body) {
        // Here at is at most formEnd, so the subtraction cannot wrap. A rest too short for an id
        // and a length counts as the end, not as damage.
        if (formEnd - at < 8) {
            break;
        }
        const std::uint32_t length = BigEndian32(file, at + 4);
        const std::size_t data = at + 8;
        if (length > formEnd - data) {
            return Damaged("the " + std::string(file.begin() + static_cast<std::ptrdiff_t>(at),
                                                file.begin() + static_cast<std::ptrdiff_t>(at + 4)) +
                               " chunk runs past the end of the FORM",
                           chunks.chunky);
        }
        const ByteView content = file.subspan(data, length);
        if (IdIs(file, at, "BMHD")) {
            chunks.header = content;
        } else if (IdIs(file, at, "CMAP")) {
            chunks.colourMap = content;
        } else if (IdIs(file, at, "CAMG") && length >= 4) {
            // A CAMG of fewer than 4 bytes fails the test above, matches no other branch and is
            // skipped.
            chunks.viewModes = BigEndian32(content, 0);
        } else if (IdIs(file, at, "BODY")) {
            chunks.body = content;
        }
        // Odd lengths are followed by a pad byte (which the FORM may lack
        // after its last chunk).
        at = data + length + (length & 1U);
        // When the last chunk's pad byte is lacking, at is formEnd + 1, and the unsigned
        // subtraction at the loop's top would wrap to a huge rest.
        if (at > formEnd) {
            break;
        }
    }
    return std::nullopt;
}

struct BitmapHeader {
    std::uint32_t width = 0, height = 0;
    unsigned planes = 0, masking = 0, compression = 0;
};

// Per pixel group of eight: byte i of the entry is bit 7 - i of the index.
constexpr std::array<std::uint64_t, 256> MakeSpreadTable() {
    std::array<std::uint64_t, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        for (unsigned i = 0; i < 8; ++i) {
            // The leftmost pixel, bit 7, lands in the lowest byte: 0x80 gives 1, and 0x01 gives 1
            // << 56.
            table[byte] |= std::uint64_t{(byte >> (7 - i)) & 1U} << (8 * i);
        }
    }
    return table;
}
constexpr std::array<std::uint64_t, 256> kSpread = MakeSpreadTable();

// Unpacks ByteRun1 codes into `row`, which they must fill exactly; `at`
// moves past the codes read.
bool UnpackByteRun1(ByteView body, std::size_t& at, std::span<std::uint8_t> row) {
    std::size_t filled = 0;
    while (filled < row.size()) {
        if (at >= body.size()) {
            return false;
        }
        // The signed value picks the case: 0 to 127 copies the next code + 1 bytes, -1 to -127
        // repeats one byte, and -128 is passed over without output.
        const auto code = static_cast<std::int8_t>(body[at++]);
        if (code >= 0) {
            const std::size_t count = static_cast<std::size_t>(code) + 1;
            // Comparing with what is left, rather than adding to the positions, avoids overflow
            // and refuses a run that would cross into the next part of the row or leave the body.
            if (count > row.size() - filled || count > body.size() - at) {
                return false;
            }
            std::memcpy(row.data() + filled, body.data() + at, count);
            at += count;
            filled += count;
        } else if (code != -128) {
            // From -1 this gives 2 copies, from -127 it gives 128.
            const std::size_t count = static_cast<std::size_t>(1 - code);
            if (count > row.size() - filled || at >= body.size()) {
                return false;
            }
            std::memset(row.data() + filled, body[at++], count);
            filled += count;
        }
    }
    return true;
}

// The palette must already have at least 64 entries. Components are halved rounding down, so 255
// becomes 127.
void MakeExtraHalfBrite(Palette& palette) {
    for (std::size_t i = 0; i < 32; ++i) {
        const Rgb& bright = palette[i];
        palette[i + 32] = {static_cast<std::uint8_t>(bright.red >> 1), static_cast<std::uint8_t>(bright.green >> 1),
                           static_cast<std::uint8_t>(bright.blue >> 1)};
    }
}

Palette MakePalette(const Chunks& chunks, const BitmapHeader& header, bool extraHalfBrite) {
    // CheckPictureKind has limited planes to 8, so the shift gives 2 to 256 entries. A CMAP with
    // more colours is cut, one with fewer leaves the rest at their initial value.
    Palette palette(chunks.chunky ? 256 : std::size_t{1} << header.planes);
    if (chunks.colourMap) {
        const std::size_t entries = std::min(palette.size(), chunks.colourMap->size() / 3);
        for (std::size_t i = 0; i < entries; ++i) {
            const ByteView rgb = chunks.colourMap->subspan(3 * i, 3);
            palette[i] = {rgb[0], rgb[1], rgb[2]};
        }
    }
    if (extraHalfBrite) {
        MakeExtraHalfBrite(palette);
    }
    return palette;
}

// Gives for example "ILBM ByteRun1 6 planes EHB" or plain "PBM"; PBM has no plane count because
// only 8 is accepted.
std::string FormatOf(const Chunks& chunks, const BitmapHeader& header, bool extraHalfBrite) {
    std::string format = chunks.chunky ? "PBM" : "ILBM";
    if (header.compression == 1) format += " ByteRun1";
    if (!chunks.chunky) {
        format += ' ';
        format += std::to_string(header.planes);
        format += header.planes == 1 ? " plane" : " planes";
    }
    if (extraHalfBrite) format += " EHB";
    return format;
}

// The faults of a picture's kind, in their order, before its size.
std::optional<std::string> CheckPictureKind(const Chunks& chunks, const BitmapHeader& header) {
    const bool chunky = chunks.chunky;
    if ((chunks.viewModes & kCamgHam) != 0) {
        return std::string(kHamRefused);
    }
    // Tested before the PBM rule, so a PBM of 24 planes gets the deep picture text and not the one
    // about 8 planes.
    if (header.planes > 8) {
        return std::string(kDeepRefused);
    }
    if (header.planes == 0) {
        return Damaged("zero planes", chunky);
    }
    if (chunky && header.planes != 8) {
        return Damaged(std::to_string(header.planes) + " planes: PBM has 8", chunky);
    }
    if (header.compression > 1) {
        return Damaged("compression " + std::to_string(header.compression) + ": bmpconv reads 0 and 1 (ByteRun1)",
                       chunky);
    }
    if (header.masking > 3) {
        return Damaged("masking " + std::to_string(header.masking), chunky);
    }
    if (chunks.colourMap && chunks.colourMap->size() % 3 != 0) {
        return Damaged("a CMAP of " + std::to_string(chunks.colourMap->size()) + " bytes is not whole colours",
                       chunky);
    }
    // DecodeIff takes the body without a further test and relies on this check.
    if (!chunks.body) {
        return Damaged("no BODY chunk", chunky);
    }
    return std::nullopt;
}

// One row as the body holds it: each plane's row (PBM: the pixels) and,
// with masking 1, the mask plane's row, each a whole number of words.
struct RowLayout {
    std::size_t planeRowBytes = 0;
    std::size_t firstPartBytes = 0;  // the first part packed on its own: a plane's row, or PBM's pixels
    std::size_t rowBytes = 0;
};

RowLayout RowLayoutOf(const Chunks& chunks, const BitmapHeader& header) {
    RowLayout layout;
    // Rounded up to whole 16-bit words: a width of 20 gives 35 / 16 = 2 words, 4 bytes.
    layout.planeRowBytes = (std::size_t{header.width} + 15) / 16 * 2;
    // PBM pixels are padded to an even count, 21 to 22. An ILBM of width 320 and 5 planes has 40 x
    // 5 = 200 bytes, and 240 with a mask plane.
    const std::size_t pixelBytes =
        chunks.chunky ? std::size_t{header.width} + (header.width & 1U) : layout.planeRowBytes * header.planes;
    layout.firstPartBytes = chunks.chunky ? pixelBytes : layout.planeRowBytes;
    layout.rowBytes = pixelBytes + (header.masking == kMaskPlaneMasking ? layout.planeRowBytes : 0);
    return layout;
}

// Reads the next row from the body at `at`; false when ByteRun1 codes do
// not fill its parts exactly. (An uncompressed body was checked to hold
// every row.)
bool ReadRow(ByteView body, std::size_t& at, const RowLayout& layout, bool byteRun1, std::span<std::uint8_t> row) {
    if (!byteRun1) {
        std::memcpy(row.data(), body.data() + at, row.size());
        at += row.size();
        return true;
    }
    // Each plane's row is packed on its own.
    for (std::size_t start = 0; start < row.size();) {
        // Only PBM with a mask plane has parts of two sizes, its pixels and then the mask row; in
        // ILBM both sizes are equal.
        const std::size_t part = start == 0 ? layout.firstPartBytes : layout.planeRowBytes;
        if (!UnpackByteRun1(body, at, row.subspan(start, part))) {
            return false;
        }
        start += part;
    }
    return true;
}

// Eight pixels from byte `group` of each of `planes` plane rows: each
// plane's byte spread to one bit of eight index bytes (byte i of the
// result is pixel i).
template <unsigned kPlanes>
std::uint64_t GatherGroup(const std::uint8_t* row, std::size_t planeRowBytes, std::size_t group) {
    std::uint64_t pixels = 0;
    for (unsigned plane = 0; plane < kPlanes; ++plane) {
        // Each spread byte is 0 or 1, so a shift of at most 7 stays inside its own byte and the
        // planes never collide. Plane 0 supplies the lowest bit of the index.
        pixels |= kSpread[row[plane * planeRowBytes + group]] << plane;
    }
    return pixels;
}

template <unsigned kPlanes>
void SpreadPlanesOf(const std::uint8_t* row, std::size_t planeRowBytes, std::uint8_t* out, std::size_t width) {
    const std::size_t whole = width / 8;
    for (std::size_t group = 0; group < whole; ++group) {
        const std::uint64_t pixels = GatherGroup<kPlanes>(row, planeRowBytes, group);
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(out + group * 8, &pixels, 8);
        } else {
            for (std::size_t i = 0; i < 8; ++i) out[group * 8 + i] = static_cast<std::uint8_t>(pixels >> (8 * i));
        }
    }
    // The last 1 to 7 pixels are written singly, as eight would run past the row's output. Width
    // 20 takes 4 pixels from byte 2, which exists because plane rows are whole words.
    if (width % 8 != 0) {
        const std::uint64_t pixels = GatherGroup<kPlanes>(row, planeRowBytes, whole);
        for (std::size_t i = 0; i < width % 8; ++i) {
            out[whole * 8 + i] = static_cast<std::uint8_t>(pixels >> (8 * i));
        }
    }
}

// The indexes of one row from its planes' rows (1 to 8 planes).
void SpreadPlanes(ByteView row, std::size_t planeRowBytes, unsigned planes, std::span<std::uint8_t> out) {
    using Spread = void (*)(const std::uint8_t*, std::size_t, std::uint8_t*, std::size_t);
    // One instance for each plane count makes the inner loop's bound a compile-time constant. The
    // lookup is unchecked and relies on CheckPictureKind having refused 0 and more than 8 planes.
    static constexpr Spread kByPlanes[] = {SpreadPlanesOf<1>, SpreadPlanesOf<2>, SpreadPlanesOf<3>,
                                           SpreadPlanesOf<4>, SpreadPlanesOf<5>, SpreadPlanesOf<6>,
                                           SpreadPlanesOf<7>, SpreadPlanesOf<8>};
    kByPlanes[planes - 1](row.data(), planeRowBytes, out.data(), out.size());
}

}  // namespace

bool LooksLikeIffPicture(ByteView bytes) {
    return bytes.size() >= 12 && IdIs(bytes, 0, "FORM") && (IdIs(bytes, 8, "ILBM") || IdIs(bytes, 8, "PBM "));
}

DecodeOutcome DecodeIff(ByteView file) {
    if (!LooksLikeIffPicture(file)) {
        return Damaged("not a FORM ILBM or FORM PBM", false);
    }
    Chunks chunks;
    if (auto fault = ReadChunks(file, chunks)) {
        return *fault;
    }
    // The size is tested before the fields are read at fixed offsets up to byte 10.
    if (!chunks.header || chunks.header->size() < 20) {
        return Damaged("no BMHD chunk of 20 bytes", chunks.chunky);
    }
    const ByteView bmhd = *chunks.header;
    const BitmapHeader header{BigEndian16(bmhd, 0), BigEndian16(bmhd, 2), bmhd[8], bmhd[9], bmhd[10]};
    if (auto fault = CheckPictureKind(chunks, header)) {
        return *fault;
    }
    if (auto fault = CheckPictureSize(header.width, header.height)) {
        return *fault;
    }
    const RowLayout layout = RowLayoutOf(chunks, header);
    const ByteView body = *chunks.body;
    const std::uint64_t needed = std::uint64_t{layout.rowBytes} * header.height;
    // An upper bound only: 100 packed bytes can never give more than 6400, but a body that passes
    // may still run out, which ReadRow reports. For an uncompressed body the test is exact, and
    // ReadRow copies without checking because of it.
    const std::uint64_t largest = header.compression == 1 ? std::uint64_t{body.size()} * 64 : body.size();
    if (largest < needed) {
        return Damaged("a BODY of " + std::to_string(body.size()) + " bytes cannot hold " +
                           std::to_string(header.width) + " x " + std::to_string(header.height) + " pixels",
                       chunks.chunky);
    }

    const bool extraHalfBrite =
        !chunks.chunky && (chunks.viewModes & kCamgExtraHalfBrite) != 0 && header.planes == 6;
    DecodedPicture decoded{{}, FormatOf(chunks, header, extraHalfBrite)};
    Picture& picture = decoded.picture;
    if (!MakeIndexes(picture, header.width, header.height)) {
        return NoMemoryText();
    }
    std::vector<std::uint8_t> row(layout.rowBytes);
    // Carried from row to row, since packed rows have no fixed length and each can be found only
    // by unpacking those before it.
    std::size_t at = 0;
    for (std::uint32_t y = 0; y < header.height; ++y) {
        if (!ReadRow(body, at, layout, header.compression == 1, row)) {
            return Damaged("a ByteRun1 run goes past the end of row " + std::to_string(y) + " or past the BODY",
                           chunks.chunky);
        }
        const std::span<std::uint8_t> out = picture.indexes.Writable().subspan(std::size_t{y} * header.width,
                                                                                header.width);
        if (chunks.chunky) {
            // Copies width bytes only, which leaves out the pad byte and a mask row.
            std::memcpy(out.data(), row.data(), out.size());
        } else {
            SpreadPlanes(row, layout.planeRowBytes, header.planes, out);
        }
    }
    picture.palette = MakePalette(chunks, header, extraHalfBrite);
    return decoded;
}

std::variant<Palette, std::string> ReadIffPalette(ByteView file) {
    if (!LooksLikeIffPicture(file)) {
        return Damaged("not a FORM ILBM or FORM PBM", false);
    }
    Chunks chunks;
    if (auto fault = ReadChunks(file, chunks)) {
        return *fault;
    }
    if (!chunks.colourMap) {
        return Damaged("no CMAP chunk", chunks.chunky);
    }
    const ByteView colourMap = *chunks.colourMap;
    if (colourMap.size() % 3 != 0 || colourMap.empty()) {
        return Damaged("a CMAP of " + std::to_string(colourMap.size()) + " bytes is not whole colours", chunks.chunky);
    }
    // Sized by the CMAP and not by the planes, unlike the palette of a decoded picture.
    Palette palette(std::min<std::size_t>(256, colourMap.size() / 3));
    for (std::size_t i = 0; i < palette.size(); ++i) {
        palette[i] = {colourMap[3 * i], colourMap[3 * i + 1], colourMap[3 * i + 2]};
    }
    // The BMHD is optional here: without a full one the colours are returned as they stand.
    const bool sixPlanes = chunks.header && chunks.header->size() >= 20 && (*chunks.header)[8] == 6;
    if (!chunks.chunky && sixPlanes && (chunks.viewModes & kCamgExtraHalfBrite) != 0) {
        // Cuts a longer map or extends a shorter one, so that the halves have entries to go to.
        palette.resize(64);
        MakeExtraHalfBrite(palette);
    }
    return palette;
}

}  // namespace bmpconv::cli
