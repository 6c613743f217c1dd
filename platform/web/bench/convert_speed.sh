#!/usr/bin/env bash
# convert.html's speed against the native bmpconv (a benchmark, not a test):
# a 4096 x 4096 picture from its pick to its outputs ready (and to its
# preview shown), against `bmpconv planes` on the same file, whole process
# included; and the preview's update after a change of an option, for a
# 320 x 256 picture. Headless Chromium and Firefox; medians of RUNS runs
# (default 9).
set -euo pipefail
cd "$(dirname "$0")/../../.."
runs=${1:-9}
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DBMPCONV_TESTS=OFF >/dev/null
cmake --build build/release -j 4 --target bmpconv >/dev/null
emcmake cmake -S . -B build/web -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/web -j 4 --target bmpconv_module >/dev/null
[ -d platform/web/tests/node_modules ] || (cd platform/web/tests && npm ci --no-audit --no-fund --loglevel=error)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 platform/web/bench/make_bitmap.py "$work/big.bmp" 4096 4096
python3 platform/web/bench/make_bitmap.py "$work/small.bmp" 320 256
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# The native bmpconv's wall-clock time, process start to exit: RUNS, then
# the command line with the picture last.
native_ms() {
  python3 - "$@" <<'PY'
import subprocess, sys, tempfile, time
runs, args = int(sys.argv[1]), sys.argv[2:]
for _ in range(runs):
    with tempfile.TemporaryDirectory() as out:
        started = time.perf_counter()
        subprocess.run([*args[:-1], "-o", out, args[-1]], check=True)
        print(f"{(time.perf_counter() - started) * 1000:.1f}")
PY
}
native=$(native_ms "$runs" build/release/bin/bmpconv planes "$work/big.bmp" | median)
native_preview=$(native_ms "$runs" build/release/bin/bmpconv planes --preview "$work/big.bmp" | median)
printf '%-46s %8s ms\n' "native bmpconv planes, 4096 x 4096" "$native" \
  "native bmpconv planes --preview, 4096 x 4096" "$native_preview"
for browser in chromium firefox; do
  BMPCONV_BROWSER=$browser node platform/web/bench/convert_bench.mjs build/web/bin "$work/big.bmp" "$work/small.bmp" \
    "$runs" >"$work/$browser.txt"
  outputs=$(awk '$1 == "pick" { print $2 }' "$work/$browser.txt" | median)
  preview=$(awk '$1 == "pick" { print $3 }' "$work/$browser.txt" | median)
  change=$(awk '$1 == "change" { print $2 }' "$work/$browser.txt" | median)
  printf '%-46s %8s ms (%s x native)\n' "$browser: 4096 x 4096 picked to outputs" "$outputs" \
    "$(awk -v w="$outputs" -v n="$native" 'BEGIN { printf "%.1f", w / n }')"
  printf '%-46s %8s ms\n' "$browser: 4096 x 4096 picked to preview shown" "$preview" \
    "$browser: 320 x 256 option change to preview" "$change"
done
