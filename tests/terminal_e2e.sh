#!/usr/bin/env bash
# The built programs in a real terminal: tmux runs each one in a pane, the
# test types keys and reads the screen, as a user would.
# Usage: terminal_e2e.sh PLANECONV TILECONV INTEROP_DIR [CHECK...]
# With CHECKs (names of the check functions below) only those run.
set -u
planeconv=$(realpath "$1") tileconv=$(realpath "$2") interop=$(realpath "$3")
selected=" ${*:4} "
work=$(mktemp -d /tmp/bmpconv-e2e-XXXXXX)
failures=0 passes=0 runs=0
socket="$work/tmux-0.sock"
cleanup() { for s in "$work"/tmux-*.sock; do tmux -S "$s" kill-server 2>/dev/null; done; rm -rf "$work"; }
trap cleanup EXIT

tm() { tmux -S "$socket" "$@"; }
screen() { tm capture-pane -p -t e2e 2>/dev/null; }

# Waits (at most 10 s) until the screen shows the text.
wait_for() {
  local text=$1
  for _ in $(seq 100); do
    if screen | grep -qF -- "$text"; then return 0; fi
    sleep 0.1
  done
  echo "  timed out waiting for: $text"; echo "  screen was:"; screen | grep -v "^ *$" | sed "s/^/    | /"
  return 1
}
# Waits until the program has ended and written its exit code.
wait_exit() {
  for _ in $(seq 100); do
    [ -s "$work/exit" ] && return 0
    sleep 0.1
  done
  echo "  the program did not end"; return 1
}
keys() { tm send-keys -t e2e "$@"; }

# Starts a program in a fresh pane inside folder $work/run; HUP is ignored
# by the wrapping shell only, so that it can report the exit code.
# Usage: start PROGRAM [LOCALE [COLUMNS ROWS]] (C.UTF-8 in 100 x 30 unless told)
start() {
  local locale=${2:-C.UTF-8} columns=${3:-100} rows=${4:-30}
  rm -rf "$work/run" "$work/exit"; mkdir -p "$work/run"
  tm kill-server 2>/dev/null
  runs=$((runs + 1)); socket="$work/tmux-$runs.sock"   # a fresh server for each run
  tm new-session -d -s e2e -x "$columns" -y "$rows" \
    "cd '$work/run' && export LC_ALL='$locale'; trap '' HUP; '$1'; echo \$? > '$work/exit'; sleep 30"
}
# The screen line that shows the text (the first, when several do).
line_with() { screen | grep -F -- "$1" | head -n 1; }
# How many cells a screen line takes.
cells() { printf '%s' "$1" | LC_ALL=C.UTF-8 wc -L; }

check() {  # name, then a command that must succeed
  local name=$1; shift
  [ "$selected" = "  " ] || [[ $selected == *" $1 "* ]] || return 0
  if "$@"; then passes=$((passes + 1)); echo "ok   $name"; else failures=$((failures + 1)); echo "FAIL $name"; fi
}

planeconv_full_run() {
  start "$planeconv"
  cp "$interop/random5.bmp" "$work/run/"
  wait_for "Quindle's Utils.." && wait_for "This util generates raw planar" || return 1
  keys Enter
  wait_for "Select a file" && wait_for "random5.bmp" || return 1
  keys Tab Down Down Tab Tab   # the list's highlighted file goes into the name field
  wait_for "File name:     random5.bmp" || return 1
  keys Enter
  wait_for "Enter number of bitplanes required (1 to 8)" || return 1
  keys 4 Enter                 # typed after the default: 84, refused, asked again
  wait_for "Enter number of bitplanes required (1 to 8)" || return 1
  screen | grep -qE "(x|│) 8 " || { echo "  the default came back"; return 1; }
  keys BSpace 5 Enter
  wait_for "Save Bitplane Data As.." && wait_for "random5_bitplanes.bin" || return 1
  keys Enter
  wait_for '12 bit ($0R,$GB..) or 24 bit ($RR,$GG,$BB..) palette' || return 1
  keys Enter
  wait_for "Save Palette Data As.." && wait_for "random5_12bit_palette.bin" || return 1
  keys Enter
  wait_for "Done!" || return 1
  keys Enter
  wait_exit || return 1
  [ "$(cat "$work/exit")" = 0 ] || { echo "  exit code $(cat "$work/exit")"; return 1; }
  cmp "$work/run/random5_bitplanes.bin" "$interop/random5.raw" || return 1
  [ "$(stat -c %s "$work/run/random5_12bit_palette.bin")" = 512 ] || return 1
  cmp -n 64 "$work/run/random5_12bit_palette.bin" "$interop/random5.pal4"
}

tileconv_full_run() {
  start "$tileconv"
  mkdir -p "$work/run/pics" "$work/run/out"
  cp "$interop/random8.bmp" "$work/run/pics/Random8.BMP"
  wait_for "Converts 256 Colour Windows .BMP File to linear sequence of 16x16 pixel tiles" || return 1
  keys Enter
  wait_for "Select a file" || return 1
  keys -l "pics"; keys Enter          # a folder name opens the folder
  wait_for "Random8.BMP" || return 1
  keys -l "Random8.BMP"; keys Enter
  wait_for "Save Tile Data As.." && wait_for "Random8_tiles.bin" || return 1
  keys Home; for _ in $(seq 17); do keys DC; done   # the save dialog shows the current folder
  keys -l "out/t.bin"; keys Enter
  wait_for '12 bit ($0R,$GB..)' || return 1
  keys BSpace BSpace 2 4 Enter
  wait_for "Random8_24bit_palette.bin" || return 1
  keys Enter
  wait_for "Done!" || return 1
  keys Enter
  wait_exit || return 1
  [ "$(cat "$work/exit")" = 0 ] || return 1
  [ "$(stat -c %s "$work/run/out/t.bin")" = 81920 ] || return 1
  # The first tile row begins with the top picture row, which the file stores last.
  cmp -n 16 <(tail -c +$((1078 + 255 * 320 + 1)) "$interop/random8.bmp") "$work/run/out/t.bin" || return 1
  [ "$(stat -c %s "$work/run/Random8_24bit_palette.bin")" = 768 ]
}

cancelled_source() {  # program, its no-source title
  start "$1"
  wait_for "Quindle's Utils.." || return 1
  keys Enter
  wait_for "Select a file" || return 1
  keys Escape
  wait_for "No Source File Selected" && wait_for "$2" || return 1
  keys Enter
  wait_exit && [ "$(cat "$work/exit")" = 0 ]
}

missing_folder_stays_open() {
  start "$planeconv"
  wait_for "Quindle's Utils.." || return 1
  keys Enter
  wait_for "Select a file" || return 1
  keys -l "no/such/folder/x.bmp"; keys Enter
  wait_for "Path does not exist." || return 1
  keys Escape
  wait_for "No Source File Selected" || return 1
  keys Space
  wait_exit && [ "$(cat "$work/exit")" = 0 ]
}

hang_up_ends_the_run() {
  start "$planeconv"
  cp "$interop/random1.bmp" "$work/run/"
  wait_for "Quindle's Utils.." || return 1
  keys Enter; wait_for "Select a file" || return 1
  keys -l "random1.bmp"; keys Enter
  wait_for "Enter number of bitplanes" || return 1
  tm kill-server
  wait_exit && [ "$(cat "$work/exit")" = 0 ] && [ ! -e "$work/run/random1_bitplanes.bin" ]
}

no_terminal() {
  rm -rf "$work/run"; mkdir -p "$work/run"
  (cd "$work/run" && setsid -w "$planeconv" </dev/null >"$work/out.txt" 2>&1)
  local code=$?
  [ "$code" = 0 ] && [ ! -s "$work/out.txt" ] && [ -z "$(ls -A "$work/run")" ]
}

# A bitmap with a 124-byte info header (colour masks after the first 40
# bytes, the colour table right after the header), made here.
long_header_palette() {
  start "$tileconv"
  python3 - "$work/run/v5.bmp" "$work/expected.pal" <<'PY'
import struct, sys
header = struct.pack('<IiiHHIIiiII', 124, 16, 16, 1, 8, 0, 256, 2835, 2835, 256, 0)
header += struct.pack('<IIII', 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000) + b'BGRs'
header += bytes(124 - len(header))
table = b''.join(bytes([i, 255 - i, i ^ 0x5A, 0]) for i in range(256))
pixels = bytes(range(256))
offset = 14 + len(header) + len(table)
data = b'BM' + struct.pack('<IHHI', offset + len(pixels), 0, 0, offset) + header + table + pixels
open(sys.argv[1], 'wb').write(data)
open(sys.argv[2], 'wb').write(b''.join(bytes([i ^ 0x5A, 255 - i, i]) for i in range(256)))
PY
  wait_for "Quindle's Utils.." || return 1
  keys Enter
  wait_for "Select a file" || return 1
  keys -l "v5.bmp"; keys Enter
  wait_for "Save Tile Data As.." || return 1
  keys Enter
  wait_for '12 bit ($0R,$GB..)' || return 1
  keys BSpace BSpace 2 4 Enter
  wait_for "v5_24bit_palette.bin" || return 1
  keys Enter
  wait_for "Done!" || return 1
  keys Enter
  wait_exit || return 1
  cmp "$work/run/v5_24bit_palette.bin" "$work/expected.pal"
}

utf8_names_run() {
  start "$planeconv"
  cp "$interop/random5.bmp" "$work/run/café_ünicode.bmp"
  cp "$interop/random5.bmp" "$work/run/日本語の画像.bmp"
  cp "$interop/random5.bmp" "$work/run/"$'bad\xff.bmp'
  wait_for "Quindle's Utils.." || return 1
  keys Enter
  wait_for "café_ünicode.bmp" && wait_for "日本語の画像.bmp" && wait_for 'bad\xFF.bmp' || return 1
  # The double-width name takes its true width: the box's right edge stays in line.
  local wide plain
  wide=$(line_with "日本語の画像.bmp") plain=$(line_with "café_ünicode.bmp")
  [ "$(cells "$wide")" = "$(cells "$plain")" ] || { echo "  edges: '$wide' / '$plain'"; return 1; }
  keys Tab; keys -l "日本"        # typed while the list has the focus: jumps there
  wait_for "File name:     日本語の画像.bmp" || return 1
  keys Tab Tab Enter
  wait_for "Enter number of bitplanes required (1 to 8)" || return 1
  keys BSpace 5 Enter
  wait_for "File name:     日本語の画像_bitplanes.bin" || return 1
  # Backspace takes one character, the cursor moves by characters.
  keys End; for _ in $(seq 15); do keys BSpace; done
  keys Home Right; keys -l "é"; keys End; keys -l -- "-x.bin"
  wait_for "File name:     日é本語の画-x.bin" || return 1
  keys Enter
  wait_for '12 bit ($0R,$GB..)' || return 1
  keys Enter
  wait_for "日本語の画像_12bit_palette.bin" || return 1
  keys Enter
  wait_for "Done!" || return 1
  keys Enter
  wait_exit && [ "$(cat "$work/exit")" = 0 ] || return 1
  cmp "$work/run/日é本語の画-x.bin" "$interop/random5.raw" || return 1
  [ "$(stat -c %s "$work/run/日本語の画像_12bit_palette.bin")" = 512 ]
}

single_byte_locale_escapes() {
  start "$planeconv" C
  cp "$interop/random5.bmp" "$work/run/café.bmp"
  wait_for "Quindle's Utils.." || return 1
  keys Enter
  wait_for 'caf\xC3\xA9.bmp' || return 1
  keys Escape
  wait_for "No Source File Selected" || return 1
  keys Enter
  wait_exit && [ "$(cat "$work/exit")" = 0 ]
}

long_list_in_a_tall_terminal() {
  start "$tileconv" C.UTF-8 100 40
  mkdir "$work/run/dir_1" "$work/run/dir_10" "$work/run/dir_2"
  for i in $(seq 60); do cp "$interop/random8.bmp" "$work/run/f$i.bmp"; done
  wait_for "Quindle's Utils.." || return 1
  keys Enter
  wait_for "Select a file" || return 1
  # 30 rows of the list in 40: "..", three folders, f1 to f26; the position on the frame.
  wait_for "f26.bmp" && wait_for " 1/64 " || return 1
  screen | grep -qF "f27.bmp" && { echo "  more rows than the box holds"; return 1; }
  local order
  order=$(screen | grep -oE '\[dir_[0-9]+\]|f[0-9]+\.bmp' | head -n 6 | tr '\n' ' ')
  [ "$order" = "[dir_1] [dir_2] [dir_10] f1.bmp f2.bmp f3.bmp " ] || { echo "  order: $order"; return 1; }
  keys Tab; keys -l "f4"
  wait_for "File name:     f4.bmp" && wait_for " 8/64 " || return 1
  sleep 1.3                       # a pause begins a new prefix: "f" goes on to f5, "f4" to f40
  keys -l "f4"
  wait_for "File name:     f40.bmp" && wait_for " 44/64 " || return 1
  keys Tab Tab Enter
  wait_for "Save Tile Data As.." && wait_for "f40_tiles.bin" || return 1
  keys Escape
  wait_for "Can't create file" || return 1
  keys Enter
  wait_exit && [ "$(cat "$work/exit")" = 0 ]
}

narrow_terminal() {
  start "$planeconv" C.UTF-8 20 8
  cp "$interop/random5.bmp" "$work/run/"
  wait_for "Quindle's Utils" || return 1
  keys Enter
  wait_for "Select a file" || return 1
  keys -l "random5.bmp"; keys Enter
  # The question wraps at word boundaries; the whole box stays on the screen.
  wait_for "Enter number of" && wait_for "bitplanes" && wait_for "required (1 to" && wait_for "8)" || return 1
  screen | grep -q "┌" && screen | grep -q "┘" || { echo "  the box is cut"; return 1; }
  tm resize-window -t e2e -x 30 -y 12
  wait_for "Enter number of bitplanes" && wait_for "required (1 to 8)" || return 1
  screen | grep -q "┘" || { echo "  the box is cut"; return 1; }
  keys BSpace 5 Enter
  wait_for "Save Bitplane Data" || return 1
  keys Enter
  wait_for "12 bit" || return 1
  keys Enter
  wait_for "Save Palette Data" || return 1
  keys Enter
  wait_for "Done!" || return 1
  keys Enter
  wait_exit && [ "$(cat "$work/exit")" = 0 ] || return 1
  cmp "$work/run/random5_bitplanes.bin" "$interop/random5.raw"
}

check "planeconv: a full conversion matches the reference planes" planeconv_full_run
check "planeconv: UTF-8 names shown, chosen by typing and edited by characters" utf8_names_run
check "file dialog: names escaped in a single-byte locale" single_byte_locale_escapes
check "file dialog: a long list in a tall terminal, natural order, typed prefix" long_list_in_a_tall_terminal
check "planeconv: a narrow terminal wraps the question inside the box" narrow_terminal
check "tileconv: a full conversion through folders" tileconv_full_run
check "planeconv: cancelled source dialog" cancelled_source "$planeconv" "BMP to Charset converter"
check "tileconv: cancelled source dialog" cancelled_source "$tileconv" "BMP converter"
check "file dialog: a missing folder keeps the dialog open" missing_folder_stays_open
check "a hang-up at a question ends the run with code 0" hang_up_ends_the_run
check "without a terminal the run ends at once with code 0" no_terminal
check "tileconv: the colour table after a 124-byte info header" long_header_palette

echo "$passes passed, $failures failed"
[ "$failures" = 0 ] && [ "$passes" -gt 0 ]
