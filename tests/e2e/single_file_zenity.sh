#!/usr/bin/env bash
# The real program under Xvfb with the real zenity dialogs, driven by xdotool as a user would:
# "Arrastrar", "Elegir archivo…" (the container typed into zenity's location field), the passphrase,
# "Descifrar", a path typed into zenity's save dialog; then the written file is checked against the
# vector's SHA-256. Exit 77 (skipped) when a tool it needs is missing.
set -uo pipefail

SKIP=77
app="${BVD_APP:-}"
vectors="${BVD_VECTORS:-}"
layout_tests="${BVD_APP_TESTS:-$(dirname "${app:-/nonexistent}")/../tests/app_tests}"

for tool in Xvfb xdotool zenity xdpyinfo sha256sum; do
  command -v "$tool" >/dev/null || { echo "skip: $tool is not installed"; exit $SKIP; }
done
[[ -x "$app" && -d "$vectors" ]] || { echo "skip: BVD_APP and BVD_VECTORS must be set"; exit $SKIP; }
[[ -x "$layout_tests" ]] || { echo "skip: $layout_tests not built"; exit $SKIP; }

container="ok_size_65537.bvd"
passphrase="correct horse battery staple"
expected="$(grep -A12 "\"file\": \"containers/$container\"" "$vectors/manifest.json" | grep -m1 '"sha256"' | cut -d'"' -f4)"
[[ -n "$expected" ]] || { echo "FAIL: no expected digest for $container"; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/bvd-e2e-single.XXXXXX")"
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

# Where the widgets are, from the same layout code the program runs (960 × 660, density 1).
BVD_LAYOUT_OUT="$work/layout" "$layout_tests" --gtest_filter='SingleFileWindowLayout.*' >"$work/layout.log" 2>&1 ||
  fail "layout probe: $(tail -3 "$work/layout.log")"
at() { awk -v n="$1" '$1 == n { print $2, $3 }' "$work/layout"; }
for w in drop_tab choose passphrase decrypt; do [[ -n "$(at $w)" ]] || fail "no position for $w"; done

# A private X server; it picks a free display itself and names it (no race with other runs).
mkfifo "$work/display"
Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1280x900x24 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
read -r -t 15 n <"$work/display" || { echo "skip: Xvfb did not start"; exit $SKIP; }
export DISPLAY=":$n"
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || { echo "skip: Xvfb did not start"; exit $SKIP; }

# The dialogs (children of the program) inherit this: a throw-away home, English texts, no
# accessibility bus to wait for.
mkdir -p "$work/home" "$work/in" "$work/out"
cp "$vectors/containers/$container" "$work/in/"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export LANG=C.UTF-8 NO_AT_BRIDGE=1 GTK_A11Y=none GIO_USE_VFS=local XDG_CURRENT_DESKTOP=GNOME
unset SDL_VIDEODRIVER

(cd "$work/in" && exec "$app") >"$work/app.out" 2>"$work/app.err" &
app_pid=$!
app_win="$(timeout 20 xdotool search --sync --onlyvisible --name 'Brimvolder' | head -1)"
[[ -n "$app_win" ]] || fail "the window did not appear"
sleep 1

click() {  # click NAME: the widget's centre, relative to the program's window
  read -r x y <<<"$(at "$1")"
  xdotool mousemove --window "$app_win" "$x" "$y"
  sleep 0.2
  xdotool click 1
  sleep 0.4
}
# Waits for a zenity window, gives it the keyboard, and returns its id.
zenity_window() {
  local w
  w="$(timeout 20 xdotool search --sync --onlyvisible --class zenity | head -1)"
  [[ -n "$w" ]] || return 1
  xdotool windowfocus --sync "$w"
  sleep 0.8
  echo "$w"
}

click drop_tab
click choose
open_win="$(zenity_window)" || fail "the open dialog did not appear"
xdotool key ctrl+l
sleep 0.3
xdotool type --delay 15 "$work/in/$container"
sleep 0.3
xdotool key Return
for _ in $(seq 50); do xdotool search --onlyvisible --class zenity >/dev/null 2>&1 || break; sleep 0.1; done

xdotool windowfocus --sync "$app_win"
click passphrase
xdotool type --delay 15 "$passphrase"
sleep 0.3
click decrypt
save_win="$(zenity_window)" || fail "the save dialog did not appear"
# The name field holds the proposed name, selected; a whole path typed there is taken as is.
xdotool key ctrl+a
xdotool type --delay 15 "$work/out/descifrado.bin"
sleep 0.3
xdotool key Return

for _ in $(seq 100); do [[ -f "$work/out/descifrado.bin" ]] && break; sleep 0.1; done
[[ -f "$work/out/descifrado.bin" ]] || fail "nothing was written to the chosen path"
sleep 0.5  # the rename is atomic; this only lets the frame finish
got="$(sha256sum "$work/out/descifrado.bin" | cut -d' ' -f1)"
[[ "$got" == "$expected" ]] || fail "digest $got, expected $expected"
others="$(ls -A "$work/out" | grep -vx 'descifrado.bin')"
[[ -z "$others" ]] || fail "stray files beside the output: $others"
kill -0 "$app_pid" 2>/dev/null || fail "the program ended"
echo "ok: $container decrypted through zenity to the chosen path"
