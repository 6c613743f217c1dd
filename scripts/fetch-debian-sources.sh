#!/usr/bin/env bash
# Fetches the Debian source packages that the web build compiles itself
# (emscripten has no PNG or deflate library of its own here): libspng and
# zlib from Debian 12, each file checked against the SHA-256 its .dsc lists,
# unpacked with Debian's patches applied. apt reads a source list and keeps
# its index in a folder of its own under the cache, so the system's apt
# configuration is left as it is.
# Usage: fetch-debian-sources.sh [FOLDER]   (default build/debian-sources)
set -euo pipefail
cd "$(dirname "$0")/.."
cache=$(realpath -m "${1:-build/debian-sources}")
packages=(libspng zlib)

unpacked() { compgen -G "$cache/$1-[0-9]*/" >/dev/null; }
missing=()
for p in "${packages[@]}"; do
  unpacked "$p" || missing+=("$p")
done
[ "${#missing[@]}" -eq 0 ] && exit 0

mkdir -p "$cache"
apt_work=$(mktemp -d "$cache/apt.XXXXXX")
trap 'rm -rf "$apt_work"' EXIT
mkdir -p "$apt_work/lists/partial" "$apt_work/cache/archives/partial" "$apt_work/download"
# bookworm main only: the security suite can list a version before every
# mirror carries its files.
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main" \
  >"$apt_work/sources.list"
apt_options=(-o "Dir::Etc::sourcelist=$apt_work/sources.list" -o "Dir::Etc::sourceparts=-"
             -o "Dir::State::Lists=$apt_work/lists" -o "Dir::Cache=$apt_work/cache"
             -o "APT::Sandbox::User=$(id -un)" -q)
apt-get "${apt_options[@]}" update >/dev/null
(cd "$apt_work/download" && apt-get "${apt_options[@]}" source --download-only "${missing[@]}" >/dev/null)

for dsc in "$apt_work"/download/*.dsc; do
  # The "Checksums-Sha256:" field's lines: " SUM SIZE NAME".
  sums=$(awk '/^Checksums-Sha256:/ { on = 1; next } /^[^ ]/ { on = 0 } on { print $1 "  " $3 }' "$dsc")
  [ -n "$sums" ] || { echo "fetch-debian-sources: $dsc lists no SHA-256" >&2; exit 1; }
  (cd "$apt_work/download" && sha256sum --quiet -c <<<"$sums")
  # The .dsc came through apt from the signed index; dpkg-source applies
  # the patches (the sums are checked above).
  (cd "$cache" && dpkg-source --no-check -x "$dsc" >/dev/null)
done
# dpkg-source leaves a copy of each upstream tarball beside its folder.
rm -f "$cache"/*.orig.tar.*
for p in "${missing[@]}"; do
  unpacked "$p" || { echo "fetch-debian-sources: $p was not unpacked into $cache" >&2; exit 1; }
done
