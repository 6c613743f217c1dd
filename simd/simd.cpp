/*
 * Decides which vector path the converters run. On x86-64, CPUID and XCR0 are read once into
 * X86Features; MissingX86Feature tests a path against them, and MissingFeature adds the answers
 * for the other platforms. SupportedPaths keeps the paths that lack nothing, and PathFor picks one
 * from that list under the cap a requested name sets. BestPath joins these with the BMPCONV_SIMD
 * variable and keeps its answer for the life of the process.
 */
#include "simd/simd.h"

#include <cstdint>
#include <cstdlib>

#if BMPCONV_X86_64
#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#else
#include <cpuid.h>
#endif
#endif

namespace bmpconv::simd {

namespace {

#if BMPCONV_X86_64

struct CpuidRegisters {
    std::uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

CpuidRegisters Cpuid(std::uint32_t leaf, std::uint32_t subleaf) {
    CpuidRegisters r;
#if defined(_MSC_VER) && !defined(__clang__)
    int registers[4];
    // The intrinsic fills the array in the order EAX, EBX, ECX, EDX, which is also the order of
    // the struct's fields.
    __cpuidex(registers, static_cast<int>(leaf), static_cast<int>(subleaf));
    r = {static_cast<std::uint32_t>(registers[0]), static_cast<std::uint32_t>(registers[1]),
         static_cast<std::uint32_t>(registers[2]), static_cast<std::uint32_t>(registers[3])};
#else
    __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
#endif
    return r;
}

// The register state the system saves on a task switch (XCR0). Only to be
// read when CPUID says the system has enabled XGETBV (OSXSAVE).
std::uint64_t SavedRegisterState() {
#if defined(_MSC_VER) && !defined(__clang__)
    return _xgetbv(0);
#else
    std::uint32_t low = 0, high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    // XGETBV returns its 64-bit value split over EDX (high) and EAX (low).
    return (static_cast<std::uint64_t>(high) << 32) | low;
#endif
}

bool Bit(std::uint32_t word, int bit) { return ((word >> bit) & 1U) != 0; }

X86Features ReadFeatures() {
    X86Features f;
    // The highest basic leaf the processor knows. Asking for a leaf beyond it can return another
    // leaf's data, so leaf 7 is read only when it exists.
    const std::uint32_t maxLeaf = Cpuid(0, 0).eax;
    const CpuidRegisters leaf1 = Cpuid(1, 0);
    // Without OSXSAVE, XGETBV would raise an invalid-opcode fault; both saved-state flags then
    // stay false, which rules out Avx2 and Avx512.
    if (Bit(leaf1.ecx, 27)) {  // OSXSAVE: XGETBV may be used
        const std::uint64_t state = SavedRegisterState();
        f.ymmSaved = Bit(leaf1.ecx, 28) && (state & 0x6) == 0x6;  // and AVX itself
        // 0xE6 is bits 1, 2, 5, 6 and 7, so zmmSaved includes the XMM and YMM state.
        f.zmmSaved = (state & 0xE6) == 0xE6;
    }
    if (maxLeaf >= 7) {
        const CpuidRegisters leaf7 = Cpuid(7, 0);
        f.avx2 = Bit(leaf7.ebx, 5);
        f.avx512f = Bit(leaf7.ebx, 16);
        f.avx512bw = Bit(leaf7.ebx, 30);
        f.avx512vl = Bit(leaf7.ebx, 31);
        f.avx512vbmi = Bit(leaf7.ecx, 1);
        f.gfni = Bit(leaf7.ecx, 8);
    }
    return f;
}

const X86Features& ProcessorFeatures() {
    // Initialised once, even when several threads make the first call together.
    static const X86Features features = ReadFeatures();
    return features;
}

#endif

}  // namespace

std::string_view NameOf(Path path) {
    switch (path) {
        case Path::Portable: return "portable";
        case Path::Sse2: return "sse2";
        case Path::Avx2: return "avx2";
        case Path::Avx512: return "avx512";
        case Path::WasmSimd128: return "wasm-simd128";
    }
    return "unknown";
}

// Compares exactly, case included: "AVX2" names no path.
std::optional<Path> PathNamed(std::string_view name) {
    for (const Path path : kAllPaths) {
        if (NameOf(path) == name) {
            return path;
        }
    }
    return std::nullopt;
}

// Expects an x86-64 path: any value but Sse2 and Avx2 is held to the full AVX-512 list. The checks
// run from plain to wide, so a processor without AVX2 reports "AVX2" even when asked about Avx512.
std::string_view MissingX86Feature(const X86Features& f, Path path) {
    if (path == Path::Sse2) {
        return {};  // part of every x86-64 processor
    }
    if (!f.avx2) return "AVX2";
    if (!f.ymmSaved) return "AVX state saved by the system";
    if (path == Path::Avx2) {
        return {};
    }
    if (!f.avx512f) return "AVX-512 F";
    if (!f.avx512bw) return "AVX-512 BW";
    if (!f.avx512vl) return "AVX-512 VL";
    if (!f.avx512vbmi) return "AVX-512 VBMI";
    if (!f.gfni) return "GFNI";
    if (!f.zmmSaved) return "AVX-512 state saved by the system";
    return {};
}

std::string_view MissingFeature(Path path) {
    switch (path) {
        case Path::Portable:
            return {};
        case Path::WasmSimd128:
            // Settled at compile time by how the module was built.
            return BMPCONV_WASM_SIMD128 ? std::string_view{} : std::string_view{"wasm SIMD"};
        case Path::Sse2:
        case Path::Avx2:
        case Path::Avx512:
            break;
    }
#if BMPCONV_X86_64
    return MissingX86Feature(ProcessorFeatures(), path);
#else
    return "x86-64";
#endif
}

const std::vector<Path>& SupportedPaths() {
    static const std::vector<Path> paths = [] {
        std::vector<Path> supported;
        // Keeps the order of kAllPaths, plainest first, which PathFor depends on. Portable never
        // lacks anything, so the list is never empty.
        for (const Path path : kAllPaths) {
            if (MissingFeature(path).empty()) {
                supported.push_back(path);
            }
        }
        return supported;
    }();
    return paths;
}

Path PathFor(std::span<const Path> supported, std::string_view requested) {
    const std::optional<Path> wanted = PathNamed(requested);
    if (!wanted) {
        // The last entry is the widest, as the list runs plainest first.
        return supported.back();
    }
    // How wide a path's registers are: a request caps the width.
    const auto rank = [](Path path) {
        switch (path) {
            case Path::Portable: return 0;
            case Path::Sse2:
            case Path::WasmSimd128: return 1;
            case Path::Avx2: return 2;
            case Path::Avx512: return 3;
        }
        return 0;
    };
    // The last path within the cap wins. With Portable, Sse2 and Avx2 supported, "avx512" gives
    // Avx2, "sse2" gives Sse2, and "wasm-simd128", of the same rank as Sse2, also gives Sse2.
    Path chosen = supported.front();
    for (const Path path : supported) {
        if (rank(path) <= rank(*wanted)) {
            chosen = path;
        }
    }
    return chosen;
}

Path BestPath() {
    static const Path path = [] {
#if defined(_MSC_VER)
#pragma warning(suppress : 4996)  // getenv: the value is used at once, before any other call could change it
#endif
        const char* requested = std::getenv("BMPCONV_SIMD");
        // An unset variable becomes an empty view, since a string_view must not be built from a
        // null pointer; PathFor then returns the widest path.
        return PathFor(SupportedPaths(), requested != nullptr ? std::string_view{requested} : std::string_view{});
    }();
    return path;
}

}  // namespace bmpconv::simd
