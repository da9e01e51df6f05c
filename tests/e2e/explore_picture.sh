#!/usr/bin/env bash
# The real program under Xvfb, driven by xdotool as a user would on the start screen: click the
# container in the drives-and-folders tree, type the passphrase, "Abrir"; the decrypted picture must
# be on screen in its colours (a screenshot is read back), then "Extraer" through zenity's save
# dialog writes exactly the plain bytes. BVD_SHOT=path keeps the screenshot. Exit 77 (skipped) when a
# tool it needs is missing.
set -uo pipefail

SKIP=77
app="${BVD_APP:-}"
layout_tests="$(dirname "${app:-/nonexistent}")/../tests/browse_tests"

for tool in Xvfb xdotool zenity xdpyinfo import convert cmp; do
  command -v "$tool" >/dev/null || { echo "skip: $tool is not installed"; exit $SKIP; }
done
[[ -x "$app" ]] || { echo "skip: BVD_APP must be set"; exit $SKIP; }
[[ -x "$layout_tests" ]] || { echo "skip: $layout_tests not built"; exit $SKIP; }

work="$(mktemp -d "${TMPDIR:-/tmp}/bvd-e2e-explore.XXXXXX")"
xvfb_pid=""; app_pid=""
cleanup() {
  [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  [[ -f "$work/app.err" ]] && sed 's/^/  app: /' "$work/app.err" | tail -5
  exit 1
}

# The container and the widgets' places, from the same layout code the program runs (960 × 660).
mkdir -p "$work/in" "$work/out" "$work/home"
BVD_EXPLORE_DIR="$work/in" BVD_LAYOUT_OUT="$work/layout" "$layout_tests" \
  --gtest_filter='ExploreWindowLayout.*' >"$work/layout.log" 2>&1 || fail "layout probe: $(tail -3 "$work/layout.log")"
mv "$work/in/foto.expected.png.plain" "$work/expected.png"
at() { awk -v n="$1" '$1 == n { print $2, $3 }' "$work/layout"; }
for w in row passphrase open extract picture; do [[ -n "$(at $w)" ]] || fail "no position for $w"; done

n=90
while [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]]; do n=$((n + 1)); done
Xvfb ":$n" -nolisten tcp -screen 0 1280x900x24 >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=":$n"
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || { echo "skip: Xvfb did not start"; exit $SKIP; }

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export LANG=C.UTF-8 NO_AT_BRIDGE=1 GTK_A11Y=none GIO_USE_VFS=local XDG_CURRENT_DESKTOP=GNOME
unset SDL_VIDEODRIVER

(cd "$work/in" && exec "$app") >"$work/app.out" 2>"$work/app.err" &
app_pid=$!
app_win="$(timeout 20 xdotool search --sync --onlyvisible --name 'Brimvolder' | head -1)"
[[ -n "$app_win" ]] || fail "the window did not appear"
sleep 1

click() {
  read -r x y <<<"$(at "$1")"
  xdotool mousemove --window "$app_win" "$x" "$y"
  sleep 0.2
  xdotool click 1
  sleep 0.4
}

click row
click passphrase
xdotool type --delay 15 "clave"
sleep 0.3
click open
sleep 1.5
kill -0 "$app_pid" 2>/dev/null || fail "the program ended"

# The picture's bands, read back from the window: pink, teal, white, dark blue at mid-height.
shot="$work/shot.png"
import -window "$app_win" "$shot" 2>/dev/null || fail "no screenshot"
[[ -n "${BVD_SHOT:-}" ]] && cp "$shot" "$BVD_SHOT"
read -r _ _ _ x0 y0 x1 y1 <<<"$(awk '$1 == "picture"' "$work/layout")"
pixel() {  # pixel FRACTION_OF_WIDTH: "r,g,b" at mid-height
  local x=$(((x0 * 1000 + (x1 - x0) * $1) / 1000)) y=$(((y0 + y1) / 2))
  convert "$shot" -format "%[fx:int(255*p{$x,$y}.r)],%[fx:int(255*p{$x,$y}.g)],%[fx:int(255*p{$x,$y}.b)]" info:
}
near() {  # near "r,g,b" "r,g,b": every channel within 12
  local IFS=,; read -r a b c <<<"$1"; read -r d e f <<<"$2"
  (( ${a#-} - d < 13 && d - a < 13 && b - e < 13 && e - b < 13 && c - f < 13 && f - c < 13 ))
}
for band in "150 255,116,243" "375 94,234,212" "625 255,255,255" "875 30,30,90"; do
  read -r frac want <<<"$band"
  got="$(pixel "$frac")"
  near "$got" "$want" || fail "picture band at $frac/1000 is $got, expected $want"
done

# "Extraer" through zenity's save dialog.
click extract
save_win="$(timeout 20 xdotool search --sync --onlyvisible --class zenity | head -1)"
[[ -n "$save_win" ]] || fail "the save dialog did not appear"
xdotool windowfocus --sync "$save_win"
sleep 0.8
xdotool key ctrl+a
xdotool type --delay 15 "$work/out/foto.png"
sleep 0.3
xdotool key Return
for _ in $(seq 100); do [[ -f "$work/out/foto.png" ]] && break; sleep 0.1; done
sleep 0.5
cmp -s "$work/out/foto.png" "$work/expected.png" || fail "the saved file differs from the plain picture"
kill -0 "$app_pid" 2>/dev/null || fail "the program ended"
echo "ok: picture decrypted on screen and saved through the dialog"
