#!/usr/bin/env bash
# Builds the benchmarks and prints the summary table (steps against memcpy,
# the whole conversion against NumPy/Pillow, peak memory).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-packages.sh test
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DBMPCONV_BENCH=ON -DBMPCONV_TESTS=ON >/dev/null
cmake --build build/bench -j "$(nproc)" --target steps_bench conversion_bench bmpconv batch_file_work \
  decoders_bench outputs_bench colour_palette_bench
# Debian's interpreter, which has python3-numpy and python3-pil.
/usr/bin/python3 bench/run_benchmarks.py build/bench/bin "$@"
