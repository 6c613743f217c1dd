#!/usr/bin/env bash
# The .deb that `cpack -G DEB` makes of the native build: its name and
# fields, its files and their modes, its Depends computed from the libraries
# the programs load, and bmpconv run from the unpacked package.
# Usage: deb_package.sh BUILD_DIR VERSION
set -u
build=$(realpath "$1") version=$2
here=$(cd "$(dirname "$0")" && pwd) source=$(cd "$here/../.." && pwd)
work=$(mktemp -d /tmp/bmpconv-deb-XXXXXX)
trap 'rm -rf "$work"' EXIT
arch=$(dpkg --print-architecture)
deb=$work/bmpconv_${version}_${arch}.deb
source "$here/checks.sh"

make_the_package() {
  (cd "$build" && cpack -G DEB -B "$work") >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; return 1; }
  [ -f "$deb" ] || { echo "  no $deb:"; ls "$work"; return 1; }
}

fields() {
  [ "$(dpkg-deb -f "$deb" Package)" = bmpconv ] && [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] &&
    [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] && [ -n "$(dpkg-deb -f "$deb" Description)" ] ||
    { dpkg-deb -I "$deb" | sed 's/^/    /'; return 1; }
}

contents() {
  local got wanted
  got=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | LC_ALL=C sort)
  wanted=$(installed_files ./usr "$source")
  [ "$got" = "$wanted" ] || { diff <(echo "$wanted") <(echo "$got") | sed 's/^/    /'; return 1; }
  # Programs executable by all, everything owned by root.
  dpkg-deb -c "$deb" | awk '
    $2 != "root/root" { print "    owner: " $0; bad = 1 }
    $6 ~ /^\.\/usr\/bin\// && $1 ~ /^-/ && $1 != "-rwxr-xr-x" { print "    mode: " $0; bad = 1 }
    $6 !~ /^\.\/usr\/bin\// && $1 ~ /^-/ && $1 != "-rw-r--r--" { print "    mode: " $0; bad = 1 }
    END { exit bad }'
}

# The Debian package that holds a library file, looked up as given and
# under the other half of the merged /usr.
owner_of() {
  local file=$1 candidate
  for candidate in "$file" "${file#/usr}" "/usr$file" "$(realpath "$file")"; do
    dpkg-query -S "$candidate" 2>/dev/null | head -n 1 | cut -d: -f1 && return 0
  done
  return 1
}

# The files of the libraries that PROGRAM names itself (not those they load).
libraries_named_by() {
  local program=$1 name
  for name in $(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    ldd "$program" | awk -v name="$name" '$1 == name && $3 ~ /^\// { print $3 }'
  done
}

depends_computed() {
  local depends names library owner libraries ok=0
  depends=$(dpkg-deb -f "$deb" Depends)
  names=" $(echo "$depends" | tr ',' '\n' | sed 's/(.*)//; s/^ *//; s/ *$//' | tr '\n' ' ') "
  dpkg-deb -x "$deb" "$work/root" || return 1
  libraries=$(for p in "$work"/root/usr/bin/*; do libraries_named_by "$p"; done | sort -u)
  [ -n "$libraries" ] || { echo "  the programs name no library"; return 1; }
  for library in $libraries; do
    owner=$(owner_of "$library") || { echo "  no package holds $library"; ok=1; continue; }
    [[ $names == *" $owner "* ]] || { echo "  $library ($owner) is missing from Depends: $depends"; ok=1; }
  done
  # The libraries that set this package apart from the base system.
  for owner in libspng0 libncursesw6; do
    [[ $names == *" $owner "* ]] || { echo "  $owner is missing from Depends: $depends"; ok=1; }
  done
  return $ok
}

unpacked_bmpconv_runs() {
  [ "$("$work/root/usr/bin/bmpconv" --version)" = "bmpconv $version" ] &&
    grep -q "bmpconv planes" <(MANWIDTH=80 man -l "$work/root/usr/share/man/man1/bmpconv.1")
}

if check "cpack -G DEB makes bmpconv_${version}_${arch}.deb" make_the_package; then
  check "the package's name, version, architecture and description" fields
  check "the package holds the programs, man pages, completion, README, docs and licence" contents
  check "Depends names the package of every library the programs load" depends_computed
  check "bmpconv from the unpacked package prints the version and has its man page" unpacked_bmpconv_runs
fi
echo "$passes passed, $failures failed"
[ "$failures" = 0 ]
