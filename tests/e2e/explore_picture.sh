#!/usr/bin/env bash
# The real program under Xvfb, driven by xdotool as a user would on the start screen: click the
# container in the drives-and-folders tree, type the passphrase, "Abrir"; the decrypted picture must
# be on screen in its colours (a screenshot is read back), then "Extraer" through zenity's save
# dialog writes exactly the plain bytes. BVD_SHOT=path keeps the screenshot. Exit 77 (skipped) when a
# tool it needs is missing.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_session.bash"

app="${BVD_APP:-}"
layout_tests="$(dirname "${app:-/nonexistent}")/../tests/browse_tests"

require_tools Xvfb xdotool zenity xdpyinfo import convert cmp
[[ -x "$app" ]] || { echo "skip: BVD_APP must be set"; exit $SKIP; }
[[ -x "$layout_tests" ]] || { echo "skip: $layout_tests not built"; exit $SKIP; }

start_work explore
# The container and the widgets' places, from the same layout code the program runs (960 × 660).
layout_probe "$layout_tests" 'ExploreWindowLayout.*' BVD_EXPLORE_DIR="$work/in"
mv "$work/in/foto.expected.png.plain" "$work/expected.png"
require_positions row passphrase open extract picture

start_xvfb
use_throwaway_home
start_app "$app"

click row
unlock clave open

# The picture's bands, read back from the window: pink, teal, white, dark blue at mid-height.
shot="$work/shot.png"
read -r _ _ _ x0 y0 x1 y1 <<<"$(awk '$1 == "picture"' "$work/layout")"
pixel() {  # pixel FRACTION_OF_WIDTH: "r,g,b" at mid-height
  local x=$(((x0 * 1000 + (x1 - x0) * $1) / 1000)) y=$(((y0 + y1) / 2))
  convert "$shot" -format "%[fx:int(255*p{$x,$y}.r)],%[fx:int(255*p{$x,$y}.g)],%[fx:int(255*p{$x,$y}.b)]" info:
}
near() {  # near "r,g,b" "r,g,b": every channel within 12
  local IFS=,; read -r a b c <<<"$1"; read -r d e f <<<"$2"
  (( ${a#-} - d < 13 && d - a < 13 && b - e < 13 && e - b < 13 && c - f < 13 && f - c < 13 ))
}
# Decryption and decoding take their time (much more under the sanitizers): wait for the first band.
for _ in $(seq 40); do
  expect_app_running
  import -window "$app_win" "$shot" 2>/dev/null || fail "no screenshot"
  near "$(pixel 150)" "255,116,243" && break
  sleep 0.5
done
[[ -n "${BVD_SHOT:-}" ]] && cp "$shot" "$BVD_SHOT"
for band in "150 255,116,243" "375 94,234,212" "625 255,255,255" "875 30,30,90"; do
  read -r frac want <<<"$band"
  got="$(pixel "$frac")"
  near "$got" "$want" || fail "picture band at $frac/1000 is $got, expected $want"
done

# "Extraer" through zenity's save dialog.
click extract
zenity_window || fail "the save dialog did not appear"
save_as "$work/out/foto.png"
cmp -s "$work/out/foto.png" "$work/expected.png" || fail "the saved file differs from the plain picture"
expect_app_running
echo "ok: picture decrypted on screen and saved through the dialog"
