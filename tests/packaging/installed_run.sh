#!/usr/bin/env bash
# The native build installed into a temporary prefix: the files it puts
# there, bmpconv's version and a conversion, whole runs of planeconv and
# tileconv in a terminal, the man pages read by man, and the completion
# against bmpconv's --help, all from the installed files.
# Usage: installed_run.sh BUILD_DIR VERSION INTEROP_DIR
set -u
build=$1 version=$2 interop=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd) source=$(cd "$here/../.." && pwd)
work=$(mktemp -d /tmp/bmpconv-installed-XXXXXX)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
source "$here/checks.sh"

install_into_prefix() {
  cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; return 1; }
}

the_files_installed() {
  local got wanted
  got=$(cd / && find "$prefix" -type f | LC_ALL=C sort)
  wanted=$(installed_files "$prefix" "$source")
  [ "$got" = "$wanted" ] || { diff <(echo "$wanted") <(echo "$got") | sed 's/^/    /'; return 1; }
  [ -x "$prefix/bin/bmpconv" ] && [ -x "$prefix/bin/planeconv" ] && [ -x "$prefix/bin/tileconv" ]
}

version_printed() {
  local got
  got=$("$prefix/bin/bmpconv" --version) || return 1
  [ "$got" = "bmpconv $version" ] || { echo "  printed: $got"; return 1; }
}

bmpconv_converts() {
  mkdir -p "$work/convert" && cp "$interop/random5.bmp" "$work/convert/" || return 1
  (cd "$work/convert" && "$prefix/bin/bmpconv" planes -d 5 random5.bmp) || return 1
  cmp "$work/convert/random5_bitplanes.bin" "$interop/random5.raw" &&
    cmp -n 64 "$work/convert/random5_12bit_palette.bin" "$interop/random5.pal4"
}

dialog_programs_run() {
  bash "$source/tests/terminal_e2e.sh" "$prefix/bin/planeconv" "$prefix/bin/tileconv" "$interop" \
    planeconv_full_run tileconv_full_run | sed 's/^/    /'
  [ "${PIPESTATUS[0]}" = 0 ]
}

man_pages_without_warnings() {  # each page as a file, and by its name from the prefix's man folder
  local program warnings ok=0
  for program in bmpconv planeconv tileconv; do
    warnings=$(MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$program.1" 2>&1 >/dev/null)
    [ -z "$warnings" ] || { echo "  $program.1: $warnings"; ok=1; }
    warnings=$(MANPATH="$prefix/share/man" MANWIDTH=80 man --warnings "$program" 2>&1 >"$work/$program.txt")
    [ -z "$warnings" ] || { echo "  $program(1): $warnings"; ok=1; }
    grep -q "^NAME" "$work/$program.txt" && grep -q "^SEE ALSO" "$work/$program.txt" ||
      { echo "  $program(1) was not shown"; ok=1; }
  done
  return $ok
}

completion_matches_help() {
  python3 "$here/options_documented.py" "$prefix/bin/bmpconv" "$prefix/share/man/man1/bmpconv.1" \
    "$prefix/share/bash-completion/completions/bmpconv" | sed 's/^/    /'
  [ "${PIPESTATUS[0]}" = 0 ]
}

if check "cmake --install into a temporary prefix" install_into_prefix; then
  check "the programs, man pages, completion, README, docs and licence are installed" the_files_installed
  check "the installed bmpconv --version prints the project's version" version_printed
  check "the installed bmpconv converts a picture" bmpconv_converts
  check "the installed planeconv and tileconv: whole runs in a terminal" dialog_programs_run
  check "the installed man pages, shown as files and by name, with no warnings" man_pages_without_warnings
  check "the installed man page and completion cover bmpconv's --help" completion_matches_help
fi
echo "$passes passed, $failures failed"
[ "$failures" = 0 ]
