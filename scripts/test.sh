#!/usr/bin/env bash
# Builds everything and runs every test. Set BMPCONV_WERROR=ON to make
# compiler warnings errors (CI does).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-packages.sh test
jobs=$(nproc)
werror=${BMPCONV_WERROR:-OFF}

echo "== native build and tests"
# The benchmarks are built (not run) so that they keep compiling.
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBMPCONV_WERROR="$werror" -DBMPCONV_BENCH=ON >/dev/null
cmake --build build/test -j "$jobs"
ctest --test-dir build/test -j "$jobs" --output-on-failure

echo "== the kernels and bmpconv's outputs on a processor without AVX-512 or GFNI (qemu-user as a Haswell)"
# Every vector path this processor lacks must be skipped, not failed, and
# the paths it has must still give the portable path's bytes.
for suite in bmpconv_tests bmpconv_outputs_tests; do
  qemu-x86_64 -cpu Haswell "build/test/bin/$suite" >"build/test/$suite-haswell.log" 2>&1 ||
    { cat "build/test/$suite-haswell.log"; exit 1; }
  grep -E '^\[  PASSED  \]|^skipped: no' "build/test/$suite-haswell.log" | sort | uniq -c
done

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build, tests and fuzzing"
CC=clang CXX=clang++ cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBMPCONV_WERROR="$werror" \
  -DBMPCONV_SANITIZE=ON -DBMPCONV_FUZZ=ON >/dev/null
cmake --build build/sanitize -j "$jobs"
ctest --test-dir build/sanitize -j "$jobs" --output-on-failure
# A bounded fuzzing run over a fresh copy of the seeds; any finding fails.
# No single allocation may exceed 1 MiB: inputs are at most 100 kB, and no
# buffer may be larger than the file justifies.
fuzz_work=$(mktemp -d)
trap 'rm -rf "$fuzz_work"' EXIT
mkdir -p "$fuzz_work/seeds" "$fuzz_work/corpus"
build/sanitize/bin/make_fuzz_seeds "$fuzz_work/seeds" tests/data/interop
build/sanitize/bin/fuzz_conversion -max_total_time="${BMPCONV_FUZZ_SECONDS:-60}" -max_len=100000 \
  -malloc_limit_mb=1 -rss_limit_mb=2048 -timeout=10 -artifact_prefix="$fuzz_work/" -print_final_stats=1 \
  "$fuzz_work/corpus" "$fuzz_work/seeds" 2>&1 | tail -n 8
# bmpconv's decoders, each with the conversion of what it gives, shorter.
# No input is skipped for the size its header declares: each decoder bounds
# a picture by what its file can hold (a deflated PNG or RLE BMP at most
# 8256 pixels a byte, ByteRun1 64 bytes a byte) before memory is taken, so
# inputs of 4 kB give pictures of at most 32 Mpixels.
for decoder in png bmp iff; do
  mkdir -p "$fuzz_work/$decoder-seeds" "$fuzz_work/$decoder-corpus"
  build/sanitize/bin/make_decoder_seeds "$fuzz_work/$decoder-seeds" tests/data/decoders "$decoder"
  if [ "$decoder" = png ]; then
    build/sanitize/bin/make_png_seeds "$fuzz_work/$decoder-seeds"
  fi
  build/sanitize/bin/fuzz_$decoder -max_total_time="${BMPCONV_DECODER_FUZZ_SECONDS:-20}" -max_len=4096 \
    -malloc_limit_mb=64 -rss_limit_mb=2048 -timeout=10 -artifact_prefix="$fuzz_work/$decoder-" -print_final_stats=1 \
    "$fuzz_work/$decoder-corpus" "$fuzz_work/$decoder-seeds" 2>&1 | tail -n 8
done
# bmpconv's outputs (masks, sprites, chunky pixels, tile maps, palette
# forms, source text) from small pictures, against the models.
mkdir -p "$fuzz_work/outputs-corpus"
build/sanitize/bin/fuzz_outputs -max_total_time="${BMPCONV_OUTPUTS_FUZZ_SECONDS:-20}" -max_len=4000 \
  -malloc_limit_mb=64 -rss_limit_mb=2048 -timeout=10 -artifact_prefix="$fuzz_work/outputs-" -print_final_stats=1 \
  "$fuzz_work/outputs-corpus" 2>&1 | tail -n 8
# bmpconv's palette rules, shared palettes and text palettes, against
# their plain model (no seeds needed; the largest block is the 2 MiB in
# which a picture's colours are counted).
mkdir -p "$fuzz_work/palette-corpus"
build/sanitize/bin/fuzz_palette -max_total_time="${BMPCONV_PALETTE_FUZZ_SECONDS:-20}" -max_len=4096 \
  -malloc_limit_mb=8 -rss_limit_mb=2048 -timeout=10 -artifact_prefix="$fuzz_work/palette-" -print_final_stats=1 \
  "$fuzz_work/palette-corpus" 2>&1 | tail -n 8

echo "== Windows build (MinGW-w64) and end-to-end tests under Wine"
cmake -S . -B build/win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
  -DBMPCONV_WERROR="$werror" >/dev/null
cmake --build build/win32 -j "$jobs"
timeout 1200 python3 tests/wine/wine_e2e.py build/win32/bin tests/data/interop
# bmpconv.exe, a console program, against the native bmpconv built above.
timeout 600 /usr/bin/python3 tests/wine/bmpconv_wine.py build/win32/bin/bmpconv.exe build/test/bin/bmpconv \
  tests/data/interop
# The Windows zip (cpack -G ZIP), made into a fresh folder.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/win32/CMakeCache.txt)
rm -rf build/win32/packages
(cd build/win32 && cpack -G ZIP -B packages >/dev/null)
python3 tests/packaging/zip_package.py build/win32/packages "$version" .

echo "== Web build (emscripten): kernels and page logic under node, whole runs and convert.html in headless Chromium and Firefox"
# Debian's emcc finds its JavaScript packages there, whichever node runs it.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
emcmake cmake -S . -B build/web -DCMAKE_BUILD_TYPE=Release -DBMPCONV_WERROR="$werror" -DBMPCONV_TESTS=ON >/dev/null
cmake --build build/web -j "$jobs"
node build/web/tests/web_kernels_test.js
node build/web/tests/web_memory_test.js
(cd platform/web/tests && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
# convert.html's outputs are checked against the native bmpconv built above.
export BMPCONV_BMPCONV=build/test/bin/bmpconv
BMPCONV_WEB_SITE=build/web/bin node --test platform/web/tests/logic_test.mjs platform/web/tests/convert_logic_test.mjs \
  platform/web/tests/browser_test.mjs platform/web/tests/convert_test.mjs
# The site installed (cmake --install), and the same whole runs and
# convert.html in Firefox served from there.
rm -rf build/web/installed
cmake --install build/web --prefix build/web/installed >/dev/null
site=build/web/installed/share/bmpconv/web
diff <(ls build/web/bin) <(ls "$site") || { echo "FAIL the installed site is not the built one"; exit 1; }
BMPCONV_BROWSER=firefox BMPCONV_WEB_SITE="$site" node --test platform/web/tests/browser_test.mjs \
  platform/web/tests/convert_test.mjs
