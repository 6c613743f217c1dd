/*
 * Builds BMP, IFF and PNG files as bytes in memory, and reads model pictures from disk. The
 * builders append fields to a growing vector, little-endian for BMP and big-endian for IFF and
 * PNG, and take chunk lengths and the BMP data offset from the bytes gathered. Picture sizes are
 * written as given and not checked against the pixel data, so a test can describe a file that
 * contradicts itself.
 */
#include "tests/support/picture_files.h"

#include <zlib.h>

#include <fstream>
#include <iterator>
#include <sstream>

namespace bmpconv::testing {

namespace {

// Appends the low `size` bytes, least significant first: 0x1234 in two bytes becomes 34 12. Higher
// bytes are dropped.
void Put(Bytes& bytes, std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

void PutBigEndian(Bytes& bytes, std::uint64_t value, int size) {
    for (int i = size - 1; i >= 0; --i) {
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

Bytes BigEndian32(std::uint32_t value) {
    Bytes bytes;
    PutBigEndian(bytes, value, 4);
    return bytes;
}

}  // namespace

Bytes BuildBmp(const BmpFile& file) {
    Bytes info;
    // The 12-byte header has 16-bit sizes and ends at the bit count, so compression, coloursUsed
    // and masks are ignored here.
    if (file.headerSize == 12) {
        Put(info, file.headerSize, 4);
        Put(info, static_cast<std::uint16_t>(file.width), 2);
        Put(info, static_cast<std::uint16_t>(file.height), 2);
        Put(info, 1, 2);
        Put(info, file.bits, 2);
    } else {
        Put(info, file.headerSize, 4);
        Put(info, static_cast<std::uint32_t>(file.width), 4);
        // The cast keeps the two's complement bits: a height of -2 is stored as FE FF FF FF.
        Put(info, static_cast<std::uint32_t>(file.height), 4);
        Put(info, 1, 2);
        Put(info, file.bits, 2);
        Put(info, file.compression, 4);
        Put(info, file.pixels.size(), 4);
        Put(info, 2835, 4);
        Put(info, 2835, 4);
        Put(info, file.coloursUsed, 4);
        Put(info, 0, 4);
        const bool masksInside = file.headerSize >= 52;
        if (masksInside) {
            for (const std::uint32_t mask : file.masks) Put(info, mask, 4);
        }
        // Pads a long header with zeros and cuts a short one: 16 bytes keep the fields up to the
        // bit count. Masks that follow the header must be added after this, or the cut would
        // remove them.
        info.resize(file.headerSize, 0);
        if (!masksInside) {
            for (const std::uint32_t mask : file.masks) Put(info, mask, 4);
        }
    }
    const std::uint64_t offset = 14 + info.size() + file.table.size();
    Bytes bytes{'B', 'M'};
    Put(bytes, offset + file.pixels.size(), 4);
    Put(bytes, 0, 4);
    Put(bytes, offset, 4);
    bytes.insert(bytes.end(), info.begin(), info.end());
    bytes.insert(bytes.end(), file.table.begin(), file.table.end());
    bytes.insert(bytes.end(), file.pixels.begin(), file.pixels.end());
    return bytes;
}

Bytes PackByteRun1(const Bytes& bytes) {
    Bytes packed{0x80};
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t run = 1;
        while (i + run < bytes.size() && run < 128 && bytes[i + run] == bytes[i]) ++run;
        if (run >= 3) {
            // A repeat of n is coded as 257 - n: 3 gives 254, and the limit of 128 gives 129, just
            // clear of the no-op code 128.
            packed.push_back(static_cast<std::uint8_t>(257 - run));
            packed.push_back(bytes[i]);
            i += run;
            continue;
        }
        std::size_t literal = 0;
        while (i + literal < bytes.size() && literal < 128) {
            const std::size_t at = i + literal;
            // Stops the literal where three equal bytes begin, so the next round codes them as a
            // repeat; pairs stay inside. This can't happen at the first byte, since such a run was
            // taken above, so literal is at least 1. Bytes 5 5 5 7 8 become 254 5, then 1 7 8.
            if (at + 2 < bytes.size() && bytes[at] == bytes[at + 1] && bytes[at] == bytes[at + 2]) break;
            ++literal;
        }
        packed.push_back(static_cast<std::uint8_t>(literal - 1));
        packed.insert(packed.end(), bytes.begin() + static_cast<std::ptrdiff_t>(i),
                      bytes.begin() + static_cast<std::ptrdiff_t>(i + literal));
        i += literal;
    }
    return packed;
}

Bytes IffChunk(const std::string& id, const Bytes& content) {
    Bytes chunk(id.begin(), id.end());
    PutBigEndian(chunk, content.size(), 4);
    chunk.insert(chunk.end(), content.begin(), content.end());
    if (content.size() % 2 != 0) chunk.push_back(0);
    return chunk;
}

Bytes BuildIff(const IffFile& file) {
    Bytes header;
    PutBigEndian(header, file.width, 2);
    PutBigEndian(header, file.height, 2);
    PutBigEndian(header, 0, 4);  // x, y
    header.insert(header.end(), {file.planes, file.masking, file.compression, 0});
    PutBigEndian(header, 0, 2);  // transparent colour
    header.insert(header.end(), {10, 11});
    PutBigEndian(header, file.width, 2);
    PutBigEndian(header, file.height, 2);

    // Plane rows are padded to 16 bits: a width of 17 gives 32 / 16 * 2 = 4 bytes.
    const std::size_t planeRow = (std::size_t{file.width} + 15) / 16 * 2;
    const std::size_t chunkyRow = std::size_t{file.width} + (file.width & 1U);
    Bytes body;
    const auto addRow = [&](const Bytes& row) {
        const Bytes stored = file.compression == 1 ? PackByteRun1(row) : row;
        body.insert(body.end(), stored.begin(), stored.end());
    };
    for (std::size_t y = 0; y < file.height; ++y) {
        const std::uint8_t* indexes = file.topDownIndexes.data() + y * file.width;
        if (file.chunky) {
            Bytes row(chunkyRow, 0);
            std::copy(indexes, indexes + file.width, row.begin());
            addRow(row);
        } else {
            for (unsigned plane = 0; plane < file.planes; ++plane) {
                Bytes row(planeRow, 0);
                for (std::size_t x = 0; x < file.width; ++x) {
                    // Moves one bit of the index into this plane's row, leftmost pixel in bit 7:
                    // pixel 10 lands in byte 1, bit 5.
                    row[x / 8] |= static_cast<std::uint8_t>(((indexes[x] >> plane) & 1U) << (7 - x % 8));
                }
                addRow(row);
            }
        }
        if (file.masking == 1) addRow(Bytes(planeRow, 0xFF));
    }

    // The length of 12 is spelled out because the zero bytes, which hold the place of the FORM
    // length, would end a plain C string.
    const std::string_view start = file.chunky ? std::string_view("FORM\0\0\0\0PBM ", 12)
                                               : std::string_view("FORM\0\0\0\0ILBM", 12);
    Bytes form(start.begin(), start.end());
    const auto add = [&](const Bytes& chunk) { form.insert(form.end(), chunk.begin(), chunk.end()); };
    add(IffChunk("BMHD", header));
    if (file.colourMap) add(IffChunk("CMAP", *file.colourMap));
    if (file.viewModes) {
        Bytes modes;
        PutBigEndian(modes, *file.viewModes, 4);
        add(IffChunk("CAMG", modes));
    }
    for (const auto& [id, content] : file.otherChunks) add(IffChunk(id, content));
    add(IffChunk("BODY", body));
    // Known only once every chunk is in; it counts everything after the first eight bytes, form
    // type included.
    const std::uint64_t length = form.size() - 8;
    for (int i = 0; i < 4; ++i) form[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
    return form;
}

Bytes PngChunk(const std::string& type, const Bytes& data) {
    Bytes chunk = BigEndian32(static_cast<std::uint32_t>(data.size()));
    chunk.insert(chunk.end(), type.begin(), type.end());
    chunk.insert(chunk.end(), data.begin(), data.end());
    // The CRC of the type seeds the one over the data, so one value covers both; the length field
    // stays out.
    const uLong crc = crc32(crc32(0, reinterpret_cast<const Bytef*>(type.data()), 4), data.data(),
                            static_cast<uInt>(data.size()));
    const Bytes crcBytes = BigEndian32(static_cast<std::uint32_t>(crc));
    chunk.insert(chunk.end(), crcBytes.begin(), crcBytes.end());
    return chunk;
}

Bytes MakePngBomb(std::uint32_t side) {
    Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header = BigEndian32(side);
    const Bytes height = BigEndian32(side);
    header.insert(header.end(), height.begin(), height.end());
    header.insert(header.end(), {8, 3, 0, 0, 0});
    // Zeros serve both as filter type 0 and as colour index 0, so the rows need no layout by side.
    // At a side of 46336 a row takes 46337 bytes, and the data ends within row 17.
    const Bytes rows(775500, 0);
    // compressBound gives the worst-case size; compress2 then sets length to the bytes used, and
    // the rest is cut off.
    Bytes deflated(compressBound(static_cast<uLong>(rows.size())));
    uLongf length = static_cast<uLongf>(deflated.size());
    compress2(deflated.data(), &length, rows.data(), static_cast<uLong>(rows.size()), 9);
    deflated.resize(length);
    for (const Bytes& chunk : {PngChunk("IHDR", header), PngChunk("PLTE", {0, 0, 0, 255, 255, 255}),
                               PngChunk("IDAT", deflated), PngChunk("IEND", {})}) {
        png.insert(png.end(), chunk.begin(), chunk.end());
    }
    return png;
}

ModelPicture ReadModelPicture(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    ModelPicture model;
    std::string line;
    while (std::getline(in, line) && line != "ENDHDR") {
        std::istringstream fields(line);
        std::string key;
        fields >> key;
        if (key == "WIDTH") fields >> model.width;
        if (key == "HEIGHT") fields >> model.height;
    }
    // getline has already consumed the newline after ENDHDR, so the rest of the stream is raw
    // samples. Their count is not compared with width and height.
    model.rgba.assign(std::istreambuf_iterator<char>(in), {});
    return model;
}

Bytes EncodeRle(const std::vector<std::uint8_t>& topDown, std::size_t width, std::size_t height, int bits) {
    Bytes codes;
    for (std::size_t stored = 0; stored < height; ++stored) {
        const std::uint8_t* row = topDown.data() + (height - 1 - stored) * width;
        for (std::size_t x = 0; x < width;) {
            const std::size_t count = std::min<std::size_t>(width - x, 254);
            // After a zero byte, the values 0, 1 and 2 are escapes, so an absolute run needs three
            // pixels. A width of 256 splits into 254 and 2, and the 2 come here.
            if (count < 3) {  // too short for an absolute run: runs of one pixel
                for (std::size_t i = 0; i < count; ++i) {
                    codes.insert(codes.end(), {1, static_cast<std::uint8_t>(bits == 8 ? row[x + i] : row[x + i] << 4)});
                }
            } else {
                codes.insert(codes.end(), {0, static_cast<std::uint8_t>(count)});
                Bytes packed;
                for (std::size_t i = 0; i < count; ++i) {
                    if (bits == 8) {
                        packed.push_back(row[x + i]);
                    } else if (i % 2 == 0) {
                        packed.push_back(static_cast<std::uint8_t>(row[x + i] << 4));
                    } else {
                        // Needs indexes below 16, as higher bits would change the left pixel in
                        // the upper half of the byte.
                        packed.back() |= row[x + i];
                    }
                }
                // Absolute runs end on a 16-bit boundary: five 4-bit pixels take three bytes and
                // one pad byte.
                if (packed.size() % 2 != 0) packed.push_back(0);
                codes.insert(codes.end(), packed.begin(), packed.end());
            }
            x += count;
        }
        codes.insert(codes.end(), {0, 0});
    }
    codes.insert(codes.end(), {0, 1});
    return codes;
}

}  // namespace bmpconv::testing
