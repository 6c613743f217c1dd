#!/usr/bin/env bash
# The web build's speed against the native terminal build (a benchmark, not a
# test): a 4096 x 4096 planeconv conversion with 8 planes, from the source
# file's acceptance to the data file's save dialog (the plane-count question
# in between not counted), in headless Chromium with and without the wasm
# SIMD path, in headless Firefox with it, and in the terminal build on a
# pseudo terminal. Prints the median of RUNS runs (default 9) of each.
set -euo pipefail
cd "$(dirname "$0")/../../.."
runs=${1:-9}
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DBMPCONV_TESTS=OFF >/dev/null
cmake --build build/release -j 8 --target planeconv >/dev/null
emcmake cmake -S . -B build/web -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/web -j 8 --target planeconv >/dev/null
emcmake cmake -S . -B build/web-nosimd -DCMAKE_BUILD_TYPE=Release -DBMPCONV_TESTS=OFF -DBMPCONV_WASM_SIMD=OFF >/dev/null
cmake --build build/web-nosimd -j 8 --target planeconv >/dev/null
[ -d platform/web/tests/node_modules ] || (cd platform/web/tests && npm ci --no-audit --no-fund --loglevel=error)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 platform/web/bench/make_bitmap.py "$work/big.bmp" 4096 4096
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
native=$(python3 platform/web/bench/native_speed.py build/release/bin/planeconv "$work/big.bmp" "$runs" | median)
simd=$(node platform/web/bench/speed_bench.mjs build/web/bin "$work/big.bmp" "$runs" | median)
portable=$(node platform/web/bench/speed_bench.mjs build/web-nosimd/bin "$work/big.bmp" "$runs" | median)
firefox=$(BMPCONV_BROWSER=firefox node platform/web/bench/speed_bench.mjs build/web/bin "$work/big.bmp" "$runs" | median)
printf '%-34s %8s ms\n' "native terminal build" "$native" "Chromium, wasm SIMD" "$simd" "Chromium, no wasm SIMD" "$portable" \
  "Firefox, wasm SIMD" "$firefox"
awk -v n="$native" -v s="$simd" -v p="$portable" -v f="$firefox" \
  'BEGIN { printf "web / native: %.1f x with wasm SIMD, %.1f x without; Firefox %.1f x\n", s / n, p / n, f / n }'
