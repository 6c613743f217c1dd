#!/usr/bin/env bash
# Builds the web version (WebAssembly, with Debian's emscripten) in build/web/
# and serves its site folder, build/web/bin/, on 127.0.0.1: the dialog pages and
# convert.html.
# Usage: web.sh [port]   (default 8000)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-packages.sh web
# Debian's emcc finds its JavaScript packages there, whichever node runs it.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
emcmake cmake -S . -B build/web -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/web -j 8 --target planeconv tileconv bmpconv_module
port=${1:-8000}
echo "planeconv, tileconv and bmpconv (convert.html): http://127.0.0.1:$port/ (the site is build/web/bin/; Ctrl+C stops)"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build/web/bin
