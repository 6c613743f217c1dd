#!/usr/bin/env bash
# Builds the programs in the checkout and starts planeconv (or tileconv:
# run.sh tileconv) in the folder the command was run from, so that the
# dialogs open there and outputs saved with Enter land there too.
set -euo pipefail
program=${1:-planeconv}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/install-packages.sh" run
cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DBMPCONV_TESTS=OFF >/dev/null
cmake --build "$root/build/release" -j "$(nproc)" --target "$program"
exec "$root/build/release/bin/$program"
