#include "simd/simd.h"

#if BMPCONV_X86_64 && defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#endif

namespace bmpconv::simd {

namespace {

#if BMPCONV_X86_64
#if defined(_MSC_VER) && !defined(__clang__)
bool HasAvx2() {
    int registers[4];
    __cpuid(registers, 0);
    if (registers[0] < 7) {
        return false;
    }
    __cpuid(registers, 1);
    const bool osSavesVectors = (registers[2] & (1 << 27)) != 0 && (registers[2] & (1 << 28)) != 0;
    if (!osSavesVectors || (_xgetbv(0) & 0x6) != 0x6) {
        return false;
    }
    __cpuidex(registers, 7, 0);
    return (registers[1] & (1 << 5)) != 0;
}
#else
bool HasAvx2() { return __builtin_cpu_supports("avx2") != 0; }
#endif
#endif

std::vector<Path> DetectPaths() {
    std::vector<Path> paths{Path::Portable};
#if BMPCONV_X86_64
    paths.push_back(Path::Sse2);  // part of every x86-64 processor
    if (HasAvx2()) {
        paths.push_back(Path::Avx2);
    }
#endif
#if BMPCONV_WASM_SIMD128
    paths.push_back(Path::WasmSimd128);
#endif
    return paths;
}

}  // namespace

std::string_view NameOf(Path path) {
    switch (path) {
        case Path::Portable: return "portable";
        case Path::Sse2: return "sse2";
        case Path::Avx2: return "avx2";
        case Path::WasmSimd128: return "wasm-simd128";
    }
    return "unknown";
}

const std::vector<Path>& SupportedPaths() {
    static const std::vector<Path> paths = DetectPaths();
    return paths;
}

Path BestPath() { return SupportedPaths().back(); }

}  // namespace bmpconv::simd
