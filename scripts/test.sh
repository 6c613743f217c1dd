#!/usr/bin/env bash
# Builds everything and runs every test. Set BMPCONV_WERROR=ON to make
# compiler warnings errors (CI does).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-packages.sh test
jobs=$(nproc)
werror=${BMPCONV_WERROR:-OFF}

echo "== native build and tests"
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBMPCONV_WERROR="$werror" >/dev/null
cmake --build build/test -j "$jobs"
ctest --test-dir build/test -j "$jobs" --output-on-failure
