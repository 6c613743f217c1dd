#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when missing;
# for the web build (web, test) also the Debian source packages that it
# compiles with emscripten (scripts/fetch-debian-sources.sh).
# Usage: install-packages.sh run|test|web
set -euo pipefail
cd "$(dirname "$0")/.."
packages=(cmake g++ make libncurses-dev libcli11-dev libspng-dev pkg-config scdoc)
if [ "${1:-test}" = test ]; then
  packages+=(libgtest-dev libbenchmark-dev tmux clang libclang-rt-14-dev
             g++-mingw-w64-x86-64-posix wine wine64 xvfb xdotool python3 python3-numpy python3-pil time
             emscripten python3-markdown chromium firefox-esr nodejs dpkg-dev file man-db
             zlib1g-dev qemu-user)
fi
if [ "${1:-test}" = web ]; then
  packages+=(emscripten python3 python3-markdown dpkg-dev)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# The browser tests' packages and the web site's zip library come through
# npm, which some nodejs builds carry inside and Debian packages on its own.
if [ "${1:-test}" != run ] && ! command -v npm >/dev/null; then
  missing+=(npm)
fi
if [ "${#missing[@]}" -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update
  $sudo apt-get install -y "${missing[@]}"
fi
case "${1:-test}" in
  test|web) bash scripts/fetch-debian-sources.sh ;;
esac
