// Which vector instructions the processor offers, and how the fast paths of
// the converters are compiled for them. The converters keep a portable path
// for every processor; on x86-64 the widest path the processor supports is
// picked at run time.
#pragma once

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

namespace bmpconv::simd {

enum class Path { Portable, Sse2, Avx2, WasmSimd128 };

[[nodiscard]] std::string_view NameOf(Path path);

// Every path this processor can run, the plainest first.
[[nodiscard]] const std::vector<Path>& SupportedPaths();

// The widest supported path: the one the converters use.
[[nodiscard]] Path BestPath();

}  // namespace bmpconv::simd
