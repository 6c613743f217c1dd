// Which vector instructions the processor offers, and how the fast paths of
// the converters are compiled for them. The converters keep a portable path
// for every processor; on x86-64 the widest path the processor supports is
// picked at run time, unless BMPCONV_SIMD names a plainer one.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#if defined(__x86_64__) || defined(_M_X64)
#define BMPCONV_X86_64 1
#include <immintrin.h>
#else
#define BMPCONV_X86_64 0
#endif

// WebAssembly built with -msimd128: the 128-bit vector instructions are
// part of the module, so the path needs no detection at run time (an engine
// without them refuses the whole module).
#if defined(__wasm_simd128__)
#define BMPCONV_WASM_SIMD128 1
#include <wasm_simd128.h>
#else
#define BMPCONV_WASM_SIMD128 0
#endif

// Compiles one function for an instruction set beyond the build's baseline
// (GCC and Clang need this; MSVC accepts the intrinsics anywhere).
#if defined(__GNUC__) || defined(__clang__)
#define BMPCONV_TARGET(features) __attribute__((target(features)))
#else
#define BMPCONV_TARGET(features)
#endif

// The instruction sets of the Avx512 path, for BMPCONV_TARGET.
#define BMPCONV_AVX512_FEATURES "avx512f,avx512bw,avx512vl,avx512vbmi,gfni"

// Around AVX-512 code: GCC 12 starts some of its AVX-512 intrinsics from an
// undefined register value, which -Wmaybe-uninitialized then reports in
// its own headers wherever they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#define BMPCONV_AVX512_CODE_BEGIN \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wmaybe-uninitialized\"")
#define BMPCONV_AVX512_CODE_END _Pragma("GCC diagnostic pop")
#else
#define BMPCONV_AVX512_CODE_BEGIN
#define BMPCONV_AVX512_CODE_END
#endif

namespace bmpconv::simd {

// Avx512 stands for AVX-512 F, BW, VL and VBMI together with GFNI.
enum class Path { Portable, Sse2, Avx2, Avx512, WasmSimd128 };

// Every path, supported here or not, in the order of SupportedPaths.
inline constexpr Path kAllPaths[] = {Path::Portable, Path::Sse2, Path::Avx2, Path::Avx512, Path::WasmSimd128};

// "portable", "sse2", "avx2", "avx512", "wasm-simd128".
[[nodiscard]] std::string_view NameOf(Path path);

// The path of that name, or nothing.
[[nodiscard]] std::optional<Path> PathNamed(std::string_view name);

// Every path this processor (and its system, which must save the vector
// registers) can run, the plainest first.
[[nodiscard]] const std::vector<Path>& SupportedPaths();

// What an x86-64 processor's CPUID and XGETBV say, as far as the paths
// need it.
struct X86Features {
    bool avx2 = false;
    bool avx512f = false, avx512bw = false, avx512vl = false, avx512vbmi = false;
    bool gfni = false;
    bool ymmSaved = false;  // the system saves the XMM and YMM state (XCR0 bits 1 and 2)
    bool zmmSaved = false;  // and the opmask and ZMM state (bits 5 to 7)
};

// Why a processor with `features` cannot run the x86-64 path `path`: the
// first instruction set (or saved state) it lacks; empty when it can.
[[nodiscard]] std::string_view MissingX86Feature(const X86Features& features, Path path);

// Why this processor cannot run `path`: the first instruction set it lacks
// ("GFNI", "AVX-512 VBMI", "x86-64", ...); empty when it can.
[[nodiscard]] std::string_view MissingFeature(Path path);

// The widest of `supported` no wider than `requested` (a BMPCONV_SIMD
// value); the widest of all when the request is empty or names no path.
// `supported` runs plainest first and is not empty.
[[nodiscard]] Path PathFor(std::span<const Path> supported, std::string_view requested);

// Above this many output bytes the AVX-512 kernels write with non-temporal
// stores: such an output would not stay in the cache anyway, and those
// stores spare the read of each output line before it is written.
inline constexpr std::size_t kStreamingStoreBytes = std::size_t{8} << 20;

// The path the converters use: PathFor(SupportedPaths(), BMPCONV_SIMD),
// with the variable read once, at the first call.
[[nodiscard]] Path BestPath();

}  // namespace bmpconv::simd
