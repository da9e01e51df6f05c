#!/usr/bin/env bash
# Names in every script, end to end: the real program under Xvfb in a folder of containers named in
# Hebrew, Arabic, Devanagari, Thai, Chinese, Japanese, Korean, Greek, Cyrillic, emoji and decomposed
# Spanish; the Japanese one is opened and its text (every name, one a line) previewed. Run twice:
# with the system's fonts, and with a fontconfig that finds no font at all (the embedded faces
# only). Both runs must start, open and draw; the rows and lines of scripts only the system's fonts
# carry (Devanagari, Thai, Chinese, Japanese, Korean) must differ between the two (drawn with their
# own glyphs, not the replacement glyph), and those the embedded faces carry must not. BVD_SHOT=path
# keeps the screenshot with the system's fonts, BVD_SHOT_NO_FONTS the other. Exit 77 (skipped) when
# a tool it needs is missing.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_session.bash"

app="${BVD_APP:-}"
tests="${BVD_APP_TESTS:-}"
require_tools Xvfb xdotool xdpyinfo import convert compare
[[ -x "$app" && -x "$tests" ]] || { echo "skip: BVD_APP and BVD_APP_TESTS must be set"; exit $SKIP; }

start_work scripts
layout_probe "$tests" 'EveryScriptLayout.*' BVD_EXPLORE_DIR="$work/in"
require_positions row passphrase open
start_xvfb
use_throwaway_home

# One run: start, open the Japanese container, wait for its text, keep the screenshot as $1.
session() {
  start_app "$app"
  click row
  unlock clave open
  sleep 2  # the glyphs come in the frame after the one that asked for them
  expect_app_running
  import -window "$app_win" "$1" 2>/dev/null || fail "no screenshot"
  kill "$app_pid" 2>/dev/null
  wait "$app_pid" 2>/dev/null
}
rect_of() { awk -v n="$1" '$1 == "rect" && $2 == n { print $3, $4, $5, $6 }' "$work/layout"; }
# differ NAME: how many pixels of that rectangle differ between the two shots.
differ() {
  local x0 y0 x1 y1 geometry
  read -r x0 y0 x1 y1 <<<"$(rect_of "$1")"
  [[ -n "$x0" ]] || fail "no rectangle for $1"
  geometry="$((x1 - x0))x$((y1 - y0))+$x0+$y0"
  convert "$work/fonts.png" -crop "$geometry" +repage "$work/a.png"
  convert "$work/bare.png" -crop "$geometry" +repage "$work/b.png"
  # AE prints the count of differing pixels (on standard error, and exits 1 when there are any).
  compare -metric AE -fuzz 8% "$work/a.png" "$work/b.png" null: 2>&1 | awk '{ printf "%d", $1 }'
}

session "$work/fonts.png"
printf '<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n<fontconfig><cachedir>%s</cachedir></fontconfig>\n' \
  "$work/fc-cache" >"$work/no-fonts.conf"
FONTCONFIG_FILE="$work/no-fonts.conf" session "$work/bare.png"
[[ -n "${BVD_SHOT:-}" ]] && cp "$work/fonts.png" "$BVD_SHOT"
[[ -n "${BVD_SHOT_NO_FONTS:-}" ]] && cp "$work/bare.png" "$BVD_SHOT_NO_FONTS"

# Rows and lines by the scripts' order in the table (tests/app/scripts_test.cpp): Poppins draws
# Devanagari in the tree, the monospace preview takes it from the system. The Greek line sits
# under the Korean one, whose face here reaches below its own line: it is left out.
system_only=(row3 row4 row5 row6 line2 line3 line4 line5 line6)
embedded=(row0 row1 row2 row7 row8 row9 row10 line0 line1 line8 line9 line10)
compared=0
for what in "${system_only[@]}"; do
  [[ -n "$(rect_of "$what")" ]] || continue  # a row below the tree's visible part
  compared=$((compared + 1))
  d="$(differ "$what")"
  ((d > 20)) || fail "$what looks the same without the system's fonts ($d pixels differ): not its own glyphs"
done
for what in "${embedded[@]}"; do
  [[ -n "$(rect_of "$what")" ]] || continue  # a row below the tree's visible part
  d="$(differ "$what")"
  # A few pixels may be a neighbour's tall glyph reaching into the row.
  ((d <= 8)) || fail "$what changed without the system's fonts ($d pixels differ), yet the embedded faces carry it"
done
((compared >= 7)) || fail "only $compared rows and lines of the system's scripts on screen"
echo "ok: every script drawn; the system's fonts give the scripts only they carry, and without any font the window still works"
