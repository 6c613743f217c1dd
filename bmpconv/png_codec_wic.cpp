// PNG through the Windows Imaging Component, which is part of Windows (and
// of Wine): no library to ship.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <objbase.h>
#include <wincodec.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bmpconv/picture_making.h"
#include "bmpconv/png_codec.h"

namespace bmpconv::cli {

namespace {

// Owns one COM reference.
template <typename Interface>
class Com {
public:
    Com() = default;
    // A copy would release the same reference a second time.
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    ~Com() {
        if (pointer_ != nullptr) {
            pointer_->Release();
        }
    }
    Interface* operator->() const { return pointer_; }
    [[nodiscard]] Interface* get() const { return pointer_; }
    // For calls that store a new reference. It does not release one already held, so it is meant
    // for a holder that is still empty.
    Interface** put() { return &pointer_; }
    void** putVoid() { return reinterpret_cast<void**>(&pointer_); }

private:
    Interface* pointer_ = nullptr;
};

// COM on the calling thread (each batch job's own), for as long as the
// thread runs.
class ComOnThisThread {
public:
    // Only a successful start is balanced by CoUninitialize. It fails, for one, when the thread
    // already runs COM in another mode; COM then stays usable and is not this object's to close.
    ComOnThisThread() : initialized_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
    ~ComOnThisThread() {
        if (initialized_) {
            CoUninitialize();
        }
    }
    ComOnThisThread(const ComOnThisThread&) = delete;
    ComOnThisThread& operator=(const ComOnThisThread&) = delete;

private:
    bool initialized_;
};

bool MakeFactory(Com<IWICImagingFactory>& factory) {
    // Built the first time a thread comes here and destroyed when that thread ends, so COM is
    // running before the factory is asked for and outlives the interfaces held by the callers.
    thread_local ComOnThisThread com;
    return SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                      factory.putVoid()));
}

// The system's text for an error, or its number.
std::string ReasonOf(HRESULT result) {
    char text[256] = {};
    // Inserts are ignored because no arguments are passed for them. A code without a system text
    // gives length 0, which leads to the number below.
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        static_cast<DWORD>(result), 0, text, sizeof text, nullptr);
    std::string reason(text, length);
    // System texts usually end in a full stop and a line break, which would spoil a one-line
    // fault.
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.')) {
        reason.pop_back();
    }
    if (reason.empty()) {
        // E_FAIL, for example, would read "decoder error 0x80004005".
        std::snprintf(text, sizeof text, "decoder error 0x%08lX", static_cast<unsigned long>(result));
        reason = text;
    }
    return reason;
}

std::string Refused(HRESULT result) { return std::string(kDamagedPngPrefix) + ReasonOf(result); }

// Bits a pixel of an indexed or packed grey format; 0 for any other format.
int PackedBits(const WICPixelFormatGUID& format) {
    // Grey of 8 bits is left out on purpose: it is read as colour, through kReadLayouts.
    // DecodeIndexes turns the 0 into a fault.
    if (IsEqualGUID(format, GUID_WICPixelFormat8bppIndexed)) return 8;
    if (IsEqualGUID(format, GUID_WICPixelFormat4bppIndexed) || IsEqualGUID(format, GUID_WICPixelFormat4bppGray)) return 4;
    if (IsEqualGUID(format, GUID_WICPixelFormat2bppIndexed) || IsEqualGUID(format, GUID_WICPixelFormat2bppGray)) return 2;
    if (IsEqualGUID(format, GUID_WICPixelFormat1bppIndexed) || IsEqualGUID(format, GUID_WICPixelFormatBlackWhite)) return 1;
    return 0;
}

// A colour format whose samples are read here: where each of R, G, B and A
// lies in a pixel (A negative: opaque), in samples of 8 or 16 bits
// (16-bit ones little-endian, as the system keeps them).
struct SampleLayout {
    WICPixelFormatGUID format;
    unsigned samples;  // a pixel
    unsigned sampleBytes;
    // Positions count samples, not bytes. Grey formats name sample 0 three times, and a negative
    // alpha also tells DecodeColour to look for a colour key.
    int red, green, blue, alpha;
};

// The 32-bit BGRA entry must stay: DecodeColour converts unlisted formats to it and uses the
// layout found without a check for null. 32-bit BGR has a fourth byte that is padding, hence its
// alpha of -1.
const SampleLayout kReadLayouts[] = {
    {GUID_WICPixelFormat8bppGray, 1, 1, 0, 0, 0, -1},      {GUID_WICPixelFormat16bppGray, 1, 2, 0, 0, 0, -1},
    {GUID_WICPixelFormat24bppBGR, 3, 1, 2, 1, 0, -1},      {GUID_WICPixelFormat24bppRGB, 3, 1, 0, 1, 2, -1},
    {GUID_WICPixelFormat32bppBGR, 4, 1, 2, 1, 0, -1},      {GUID_WICPixelFormat32bppBGRA, 4, 1, 2, 1, 0, 3},
    {GUID_WICPixelFormat32bppRGBA, 4, 1, 0, 1, 2, 3},      {GUID_WICPixelFormat48bppRGB, 3, 2, 0, 1, 2, -1},
    {GUID_WICPixelFormat64bppRGBA, 4, 2, 0, 1, 2, 3},
};

const SampleLayout* LayoutOf(const WICPixelFormatGUID& format) {
    for (const SampleLayout& layout : kReadLayouts) {
        if (IsEqualGUID(layout.format, format)) return &layout;
    }
    return nullptr;
}

// Working in bands keeps the extra memory to 64 rows instead of a second whole picture, both in
// decoding and in encoding.
constexpr UINT kBandRows = 64;

// Copies the frame's pixels band by band, handing each row's bytes to
// `takeRow(y, bytes)`.
template <typename TakeRow>
HRESULT CopyRows(IWICBitmapSource* source, UINT width, UINT height, std::uint64_t bitsPerPixel, TakeRow takeRow) {
    // Rounded up to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2 bytes.
    const UINT stride = static_cast<UINT>((std::uint64_t{width} * bitsPerPixel + 7) / 8);
    std::vector<std::uint8_t> band(static_cast<std::size_t>(stride) * kBandRows);
    for (UINT top = 0; top < height; top += kBandRows) {
        // The last band may be shorter: 150 rows are copied as 64, 64 and 22.
        const UINT rows = std::min(kBandRows, height - top);
        const WICRect rect{0, static_cast<INT>(top), static_cast<INT>(width), static_cast<INT>(rows)};
        const HRESULT result = source->CopyPixels(&rect, stride, stride * rows, band.data());
        if (FAILED(result)) {
            return result;
        }
        for (UINT y = 0; y < rows; ++y) {
            // The bytes are valid only during the call, since the next band overwrites them.
            takeRow(top + y, ByteView(band).subspan(static_cast<std::size_t>(y) * stride, stride));
        }
    }
    return S_OK;
}

// Each step runs only if the one before succeeded, so the first failure is what comes back. The
// stream reads the PNG's bytes in place, without a copy, so they must outlive the frame. The
// caller owns all three interfaces for the same reason.
HRESULT OpenFrame(IWICImagingFactory* factory, ByteView png, Com<IWICStream>& stream, Com<IWICBitmapDecoder>& decoder,
                  Com<IWICBitmapFrameDecode>& frame) {
    HRESULT result = factory->CreateStream(stream.put());
    if (SUCCEEDED(result)) {
        result = stream->InitializeFromMemory(const_cast<BYTE*>(png.data()), static_cast<DWORD>(png.size()));
    }
    if (SUCCEEDED(result)) {
        result = factory->CreateDecoder(GUID_ContainerFormatPng, nullptr, decoder.put());
    }
    if (SUCCEEDED(result)) {
        result = decoder->Initialize(stream.get(), WICDecodeMetadataCacheOnDemand);
    }
    if (SUCCEEDED(result)) {
        result = decoder->GetFrame(0, frame.put());
    }
    return result;
}

DecodeOutcome DecodeIndexes(IWICImagingFactory* factory, IWICBitmapFrameDecode* frame,
                            const WICPixelFormatGUID& format, const PngHeader& header, DecodedPicture decoded) {
    Picture& picture = decoded.picture;
    // The depth comes from the format the decoder really delivers, not from the header, so that
    // the unpacking and the grey ramp agree with the rows even if the two differ.
    const int bits = PackedBits(format);
    if (bits == 0) {
        return std::string(kDamagedPngPrefix) + "the system's decoder gives no indexes for it";
    }
    if (header.colour == PngColour::Indexed) {
        Com<IWICPalette> palette;
        UINT count = 0;
        HRESULT result = factory->CreatePalette(palette.put());
        if (SUCCEEDED(result)) result = frame->CopyPalette(palette.get());
        if (SUCCEEDED(result)) result = palette->GetColorCount(&count);
        // At least one entry, so that the buffer has an address even when the palette is empty or
        // an earlier step failed.
        std::vector<WICColor> entries(std::max<UINT>(count, 1));
        UINT got = 0;
        if (SUCCEEDED(result)) result = palette->GetColors(count, entries.data(), &got);
        if (FAILED(result)) {
            return Refused(result);
        }
        // Only the entries actually delivered are taken. A colour is 0xAARRGGBB and its alpha is
        // dropped: 0x80FF2010 gives red 255, green 32, blue 16.
        for (UINT i = 0; i < got && i < 256; ++i) {
            const WICColor argb = entries[i];
            picture.palette.push_back({static_cast<std::uint8_t>(argb >> 16), static_cast<std::uint8_t>(argb >> 8),
                                       static_cast<std::uint8_t>(argb)});
        }
    } else {
        picture.palette = GreyRamp(bits);
    }
    if (!MakeIndexes(picture, header.width, header.height)) {
        return NoMemoryText();
    }
    const std::size_t width = header.width;
    const HRESULT result = CopyRows(frame, header.width, header.height, static_cast<std::uint64_t>(bits),
                                    [&](UINT y, ByteView row) {
                                        UnpackRow(row, bits, picture.indexes.Writable().subspan(y * width, width));
                                    });
    if (FAILED(result)) {
        return Refused(result);
    }
    return decoded;
}

DecodeOutcome DecodeColour(IWICImagingFactory* factory, IWICBitmapFrameDecode* frame, ByteView png,
                           WICPixelFormatGUID format, const PngHeader& header, DecodedPicture decoded) {
    // Formats that are not read here are converted to one that is.
    Com<IWICFormatConverter> converter;
    // Not an owner: it points at the frame or at the converter, which is declared outside the
    // block below so that it lives until the rows are copied.
    IWICBitmapSource* source = frame;
    const SampleLayout* layout = LayoutOf(format);
    if (layout == nullptr) {
        HRESULT result = factory->CreateFormatConverter(converter.put());
        if (SUCCEEDED(result)) {
            result = converter->Initialize(frame, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                           WICBitmapPaletteTypeCustom);
        }
        if (FAILED(result)) {
            return Refused(result);
        }
        source = converter.get();
        layout = LayoutOf(GUID_WICPixelFormat32bppBGRA);
    }
    Picture& picture = decoded.picture;
    if (!MakeColourForm(picture, header.width, header.height)) {
        return NoMemoryText();
    }
    // A colour key applies where the decoder has not made it alpha already,
    // compared with the samples at the file's depth.
    const std::optional<std::array<std::uint16_t, 3>> key =
        layout->alpha < 0 ? ReadPngColourKey(png, header) : std::nullopt;
    const std::size_t width = header.width;
    const unsigned sampleBytes = layout->sampleBytes;
    // 48-bit RGB, for example, has 3 samples of 2 bytes: 6 bytes a pixel, passed on as 48 bits.
    const std::size_t pixelBytes = std::size_t{layout->samples} * sampleBytes;
    const HRESULT result = CopyRows(
        source, header.width, header.height, std::uint64_t{pixelBytes} * 8, [&](UINT y, ByteView row) {
            std::uint8_t* out = picture.rgba.data() + std::size_t{y} * width * 4;
            for (std::size_t x = 0; x < width; ++x, out += 4) {
                const std::uint8_t* pixel = row.data() + x * pixelBytes;
                // Gives a sample at its full depth: the bytes 34 12 of a 16-bit one are 0x1234,
                // which the shift below cuts to 0x12.
                const auto sample = [&](int index) -> unsigned {
                    const std::uint8_t* at = pixel + static_cast<std::size_t>(index) * sampleBytes;
                    return sampleBytes == 2 ? unsigned{at[0]} | unsigned{at[1]} << 8 : at[0];
                };
                const unsigned r = sample(layout->red), g = sample(layout->green), b = sample(layout->blue);
                const unsigned shift = sampleBytes == 2 ? 8 : 0;
                out[0] = static_cast<std::uint8_t>(r >> shift);
                out[1] = static_cast<std::uint8_t>(g >> shift);
                out[2] = static_cast<std::uint8_t>(b >> shift);
                out[3] = layout->alpha < 0 ? 0xFF : static_cast<std::uint8_t>(sample(layout->alpha) >> shift);
                // Compared before the cut to 8 bits: 0x1234 and 0x12FF both end as 0x12, but only
                // the one equal to the key may turn transparent. It must follow the line that sets
                // alpha to 0xFF.
                if (key && r == (*key)[0] && g == (*key)[1] && b == (*key)[2]) {
                    out[3] = 0;
                }
            }
        });
    if (FAILED(result)) {
        return Refused(result);
    }
    return decoded;
}

}  // namespace

// The header is parsed and its size checked before COM or the decoder is started. After that it is
// the measure for the decoder: it sizes the buffers and chooses between the index and colour
// forms.
DecodeOutcome DecodePng(ByteView png) {
    const std::optional<PngHeader> header = ReadPngHeader(png);
    if (!header) {
        return std::string(kNoPngHeader);
    }
    if (auto fault = CheckPngSize(png, *header)) {
        return *fault;
    }
    Com<IWICImagingFactory> factory;
    if (!MakeFactory(factory)) {
        return std::string(kDamagedPngPrefix) + "no PNG decoder on this system";
    }
    // Released in reverse order: the frame first, then the decoder, then the stream they read
    // from.
    Com<IWICStream> stream;
    Com<IWICBitmapDecoder> decoder;
    Com<IWICBitmapFrameDecode> frame;
    HRESULT result = OpenFrame(factory.get(), png, stream, decoder, frame);
    UINT width = 0, height = 0;
    WICPixelFormatGUID format{};
    if (SUCCEEDED(result)) {
        result = frame->GetSize(&width, &height);
    }
    if (SUCCEEDED(result)) {
        result = frame->GetPixelFormat(&format);
    }
    if (FAILED(result)) {
        return Refused(result);
    }
    // The buffers and the copied rectangles use the header's size, so a frame of another size
    // would not match them.
    if (width != header->width || height != header->height) {
        return std::string(kDamagedPngPrefix) + "the system's decoder gives another size";
    }
    DecodedPicture decoded{{}, PngFormatName(*header)};
    if (IsIndexedPng(*header)) {
        return DecodeIndexes(factory.get(), frame.get(), format, *header, std::move(decoded));
    }
    return DecodeColour(factory.get(), frame.get(), png, format, *header, std::move(decoded));
}

// `indexes` must hold width x height bytes. One result runs through all the steps, and each is
// skipped once one has failed. The order is the encoder's own: initialize, size, pixel format,
// palette, rows, then the commits.
std::optional<Bytes> EncodeIndexedPng(std::uint32_t width, std::uint32_t height, const ColourTable& colours,
                                      ByteView indexes) {
    Com<IWICImagingFactory> factory;
    if (!MakeFactory(factory)) {
        return std::nullopt;
    }
    Com<IStream> memory;
    Com<IWICBitmapEncoder> encoder;
    Com<IWICBitmapFrameEncode> frame;
    Com<IPropertyBag2> properties;
    Com<IWICPalette> palette;
    // TRUE makes the stream free its memory block when released, so the bytes have to be copied
    // out before this function returns.
    HRESULT result = CreateStreamOnHGlobal(nullptr, TRUE, memory.put());
    if (SUCCEEDED(result)) {
        result = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.put());
    }
    if (SUCCEEDED(result)) {
        result = encoder->Initialize(memory.get(), WICBitmapEncoderNoCache);
    }
    if (SUCCEEDED(result)) {
        result = encoder->CreateNewFrame(frame.put(), properties.put());
    }
    if (SUCCEEDED(result)) {
        result = frame->Initialize(properties.get());
    }
    if (SUCCEEDED(result)) {
        result = frame->SetSize(width, height);
    }
    WICPixelFormatGUID format = GUID_WICPixelFormat8bppIndexed;
    if (SUCCEEDED(result)) {
        // The call may succeed and yet replace the format with the nearest one the encoder
        // supports, so the result alone does not show that indexes are accepted.
        result = frame->SetPixelFormat(&format);
    }
    const bool indexed = SUCCEEDED(result) && IsEqualGUID(format, GUID_WICPixelFormat8bppIndexed);
    if (SUCCEEDED(result) && !indexed) {
        // An encoder without indexed output gets the colours themselves.
        format = GUID_WICPixelFormat24bppBGR;
        result = frame->SetPixelFormat(&format);
        if (SUCCEEDED(result) && !IsEqualGUID(format, GUID_WICPixelFormat24bppBGR)) {
            // Any third format would need rows laid out differently from both kinds made below.
            result = E_FAIL;
        }
    }
    if (SUCCEEDED(result) && indexed) {
        WICColor table[256];
        for (std::size_t i = 0; i < colours.size(); ++i) {
            // Opaque 0xAARRGGBB: red 255, green 32, blue 16 become 0xFFFF2010.
            table[i] = 0xFF000000U | (WICColor{colours[i].red} << 16) | (WICColor{colours[i].green} << 8) |
                       colours[i].blue;
        }
        result = factory->CreatePalette(palette.put());
        if (SUCCEEDED(result)) {
            result = palette->InitializeCustom(table, 256);
        }
        if (SUCCEEDED(result)) {
            result = frame->SetPalette(palette.get());
        }
    }
    // Bytes a row without padding: 10 pixels take 10 bytes as indexes, 30 as colours.
    const UINT stride = indexed ? width : width * 3;
    std::vector<std::uint8_t> band;
    for (UINT top = 0; SUCCEEDED(result) && top < height; top += kBandRows) {
        const UINT rows = std::min(kBandRows, height - top);
        const std::uint8_t* from = indexes.data() + static_cast<std::size_t>(top) * width;
        if (indexed) {
            // Copied because WritePixels takes a pointer to bytes that are not const.
            band.assign(from, from + static_cast<std::size_t>(rows) * width);
        } else {
            band.resize(static_cast<std::size_t>(rows) * stride);
            for (std::size_t i = 0; i < static_cast<std::size_t>(rows) * width; ++i) {
                const Rgb& colour = colours[from[i]];
                band[3 * i] = colour.blue;
                band[3 * i + 1] = colour.green;
                band[3 * i + 2] = colour.red;
            }
        }
        result = frame->WritePixels(rows, stride, static_cast<UINT>(band.size()), band.data());
    }
    // The frame is committed before the encoder, whose commit completes the file in the stream.
    if (SUCCEEDED(result)) {
        result = frame->Commit();
    }
    if (SUCCEEDED(result)) {
        result = encoder->Commit();
    }
    STATSTG status{};
    HGLOBAL global = nullptr;
    if (SUCCEEDED(result)) {
        // The memory block can be larger than what was written, so the length comes from the
        // stream. No name is asked for, which leaves no string to free.
        result = memory->Stat(&status, STATFLAG_NONAME);
    }
    if (SUCCEEDED(result)) {
        result = GetHGlobalFromStream(memory.get(), &global);
    }
    if (FAILED(result)) {
        return std::nullopt;
    }
    // The address holds only until the unlock, so the copy is made in between. The block still
    // belongs to the stream and is not freed here.
    const auto* bytes = static_cast<const std::uint8_t*>(GlobalLock(global));
    if (bytes == nullptr) {
        return std::nullopt;
    }
    Bytes encoded(bytes, bytes + status.cbSize.QuadPart);
    GlobalUnlock(global);
    return encoded;
}

}  // namespace bmpconv::cli
