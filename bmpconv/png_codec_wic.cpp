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

#include "bmpconv/png_codec.h"

namespace bmpconv::cli {

namespace {

// Owns one COM reference.
template <typename Interface>
class Com {
public:
    Com() = default;
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    ~Com() {
        if (pointer_ != nullptr) {
            pointer_->Release();
        }
    }
    Interface* operator->() const { return pointer_; }
    [[nodiscard]] Interface* get() const { return pointer_; }
    Interface** put() { return &pointer_; }
    void** putVoid() { return reinterpret_cast<void**>(&pointer_); }

private:
    Interface* pointer_ = nullptr;
};

// COM on the calling thread (each batch job's own), for as long as the
// thread runs.
class ComOnThisThread {
public:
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
    thread_local ComOnThisThread com;
    return SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                      factory.putVoid()));
}

// The system's text for an error, or its number.
std::string ReasonOf(HRESULT result) {
    char text[256] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        static_cast<DWORD>(result), 0, text, sizeof text, nullptr);
    std::string reason(text, length);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.')) {
        reason.pop_back();
    }
    if (reason.empty()) {
        std::snprintf(text, sizeof text, "decoder error 0x%08lX", static_cast<unsigned long>(result));
        reason = text;
    }
    return reason;
}

PngDecodeResult Refused(HRESULT result) { return {PngDecoded::Damaged, ReasonOf(result)}; }

// Bits a pixel of an indexed format; 0 for any other format.
int IndexedBits(const WICPixelFormatGUID& format) {
    if (IsEqualGUID(format, GUID_WICPixelFormat8bppIndexed)) return 8;
    if (IsEqualGUID(format, GUID_WICPixelFormat4bppIndexed)) return 4;
    if (IsEqualGUID(format, GUID_WICPixelFormat2bppIndexed)) return 2;
    if (IsEqualGUID(format, GUID_WICPixelFormat1bppIndexed)) return 1;
    return 0;
}

void UnpackRow(const std::uint8_t* packed, int bits, std::span<std::uint8_t> row) {
    if (bits == 8) {
        std::copy(packed, packed + row.size(), row.begin());
        return;
    }
    const std::size_t perByte = static_cast<std::size_t>(8 / bits);
    const unsigned mask = (1U << bits) - 1U;
    for (std::size_t x = 0; x < row.size(); ++x) {
        const int shift = 8 - bits * (static_cast<int>(x % perByte) + 1);
        row[x] = static_cast<std::uint8_t>((packed[x / perByte] >> shift) & mask);
    }
}

constexpr UINT kBandRows = 64;

}  // namespace

bool LooksLikePng(ByteView bytes) {
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return bytes.size() >= sizeof kSignature && std::equal(std::begin(kSignature), std::end(kSignature), bytes.begin());
}

PngDecodeResult DecodeIndexedPng(ByteView png, IndexedPictureSink& sink) {
    Com<IWICImagingFactory> factory;
    if (!MakeFactory(factory)) {
        return {PngDecoded::Damaged, "no PNG decoder on this system"};
    }
    Com<IWICStream> stream;
    Com<IWICBitmapDecoder> decoder;
    Com<IWICBitmapFrameDecode> frame;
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
    const int bits = IndexedBits(format);
    if (bits == 0) {
        return {PngDecoded::NotIndexed, {}};
    }
    Com<IWICPalette> palette;
    UINT count = 0;
    result = factory->CreatePalette(palette.put());
    if (SUCCEEDED(result)) {
        result = frame->CopyPalette(palette.get());
    }
    if (SUCCEEDED(result)) {
        result = palette->GetColorCount(&count);
    }
    std::vector<WICColor> entries(std::max<UINT>(count, 1));
    UINT got = 0;
    if (SUCCEEDED(result)) {
        result = palette->GetColors(count, entries.data(), &got);
    }
    if (FAILED(result)) {
        return Refused(result);
    }
    ColourTable colours{};
    for (UINT i = 0; i < got && i < colours.size(); ++i) {
        const WICColor argb = entries[i];
        colours[i] = {static_cast<std::uint8_t>(argb >> 16), static_cast<std::uint8_t>(argb >> 8),
                      static_cast<std::uint8_t>(argb)};
    }
    if (!sink.Begin(width, height, colours)) {
        return {PngDecoded::NoRoom, {}};
    }
    const UINT stride = static_cast<UINT>((static_cast<std::uint64_t>(width) * static_cast<UINT>(bits) + 7) / 8);
    std::vector<std::uint8_t> band(static_cast<std::size_t>(stride) * kBandRows);
    for (UINT top = 0; top < height; top += kBandRows) {
        const UINT rows = std::min(kBandRows, height - top);
        const WICRect rect{0, static_cast<INT>(top), static_cast<INT>(width), static_cast<INT>(rows)};
        result = frame->CopyPixels(&rect, stride, stride * rows, band.data());
        if (FAILED(result)) {
            return Refused(result);
        }
        for (UINT y = 0; y < rows; ++y) {
            UnpackRow(band.data() + static_cast<std::size_t>(y) * stride, bits, sink.Row(top + y));
        }
    }
    return {PngDecoded::Done, {}};
}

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
        result = frame->SetPixelFormat(&format);
    }
    const bool indexed = SUCCEEDED(result) && IsEqualGUID(format, GUID_WICPixelFormat8bppIndexed);
    if (SUCCEEDED(result) && !indexed) {
        // An encoder without indexed output gets the colours themselves.
        format = GUID_WICPixelFormat24bppBGR;
        result = frame->SetPixelFormat(&format);
        if (SUCCEEDED(result) && !IsEqualGUID(format, GUID_WICPixelFormat24bppBGR)) {
            result = E_FAIL;
        }
    }
    if (SUCCEEDED(result) && indexed) {
        WICColor table[256];
        for (std::size_t i = 0; i < colours.size(); ++i) {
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
    const UINT stride = indexed ? width : width * 3;
    std::vector<std::uint8_t> band;
    for (UINT top = 0; SUCCEEDED(result) && top < height; top += kBandRows) {
        const UINT rows = std::min(kBandRows, height - top);
        const std::uint8_t* from = indexes.data() + static_cast<std::size_t>(top) * width;
        if (indexed) {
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
    if (SUCCEEDED(result)) {
        result = frame->Commit();
    }
    if (SUCCEEDED(result)) {
        result = encoder->Commit();
    }
    STATSTG status{};
    HGLOBAL global = nullptr;
    if (SUCCEEDED(result)) {
        result = memory->Stat(&status, STATFLAG_NONAME);
    }
    if (SUCCEEDED(result)) {
        result = GetHGlobalFromStream(memory.get(), &global);
    }
    if (FAILED(result)) {
        return std::nullopt;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(GlobalLock(global));
    if (bytes == nullptr) {
        return std::nullopt;
    }
    Bytes encoded(bytes, bytes + status.cbSize.QuadPart);
    GlobalUnlock(global);
    return encoded;
}

}  // namespace bmpconv::cli
