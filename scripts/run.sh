#!/usr/bin/env bash
# Builds the programs and starts planeconv (or tileconv: run.sh tileconv).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-packages.sh run
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DBMPCONV_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target "${1:-planeconv}"
exec "build/release/bin/${1:-planeconv}"
