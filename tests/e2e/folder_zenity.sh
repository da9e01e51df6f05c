#!/usr/bin/env bash
# The real program under Xvfb with the real zenity dialogs, driven by xdotool as a user would:
# "Arrastrar", "Carpeta protegida", "Elegir carpeta…" (the folder typed into zenity's location
# field), the passphrase, "Abrir", a click on a picture in the tree, "Extraer" and a path typed into
# zenity's save dialog; the extracted file must equal the picture the store was written from.
# With BVD_SHOT set, a screenshot of the window with the picture previewed is saved there.
# Exit 77 (skipped) when a tool it needs is missing.
set -uo pipefail

SKIP=77
app="${BVD_APP:-}"
folder_tests="${BVD_FOLDER_TESTS:-$(dirname "${app:-/nonexistent}")/../tests/folder_tests}"

for tool in Xvfb xdotool zenity xdpyinfo cmp; do
  command -v "$tool" >/dev/null || { echo "skip: $tool is not installed"; exit $SKIP; }
done
[[ -n "${BVD_SHOT:-}" ]] && { command -v import >/dev/null || { echo "skip: import is not installed"; exit $SKIP; }; }
[[ -x "$app" ]] || { echo "skip: BVD_APP must be set"; exit $SKIP; }
[[ -x "$folder_tests" ]] || { echo "skip: $folder_tests not built"; exit $SKIP; }

passphrase="atardecer en la sierra"
work="$(mktemp -d "${TMPDIR:-/tmp}/bvd-e2e-folder.XXXXXX")"
xvfb_pid=""; app_pid=""
stop() {  # stop PID: ask, then insist (a program waiting on a dialog only ends when the dialog does)
  local pid="$1"
  [[ -n "$pid" ]] || return 0
  pkill -P "$pid" 2>/dev/null
  kill "$pid" 2>/dev/null || return 0
  for _ in $(seq 30); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}
cleanup() {
  stop "$app_pid"
  stop "$xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  [[ -f "$work/app.err" ]] && sed 's/^/  app: /' "$work/app.err" | tail -5
  exit 1
}

# The store, and where the widgets are, from the same layout code the program runs (960 × 660).
mkdir -p "$work/home" "$work/in" "$work/out"
BVD_STORE_OUT="$work/in/viaje" BVD_LAYOUT_OUT="$work/layout" \
  "$folder_tests" --gtest_filter='FolderWindowLayout.*' >"$work/layout.log" 2>&1 ||
  fail "layout probe: $(tail -3 "$work/layout.log")"
at() { awk -v n="$1" '$1 == n { print $2, $3 }' "$work/layout"; }
for w in drop_tab folder_tab choose passphrase open picture_row extract; do
  [[ -n "$(at $w)" ]] || fail "no position for $w"
done
[[ -f "$work/in/viaje/BRIMVOLDER" && -f "$work/in/viaje.png" ]] || fail "the store was not written"

# A private X server; it picks a free display itself and names it (no race with other runs).
mkfifo "$work/display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x900x24 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
read -r -t 15 n <"$work/display" || { echo "skip: Xvfb did not start"; exit $SKIP; }
export DISPLAY=":$n"
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || { echo "skip: Xvfb did not start"; exit $SKIP; }

# The dialogs (children of the program) inherit this: a throw-away home, English texts, no
# accessibility bus to wait for.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export LANG=C.UTF-8 NO_AT_BRIDGE=1 GTK_A11Y=none GIO_USE_VFS=local XDG_CURRENT_DESKTOP=GNOME
# The folder chooser starts in the working folder rather than "Recent", where a typed folder
# cannot be accepted.
export GSETTINGS_BACKEND=keyfile
mkdir -p "$XDG_CONFIG_HOME/glib-2.0/settings"
printf "[org/gtk/settings/file-chooser]\nstartup-mode='cwd'\n" >"$XDG_CONFIG_HOME/glib-2.0/settings/keyfile"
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
zenity_gone() {
  for _ in $(seq 50); do xdotool search --onlyvisible --class zenity >/dev/null 2>&1 || return 0; sleep 0.1; done
  return 1
}

click drop_tab
click folder_tab
click choose
zenity_window >/dev/null || fail "the folder dialog did not appear"
xdotool key ctrl+l
sleep 0.3
xdotool type --delay 15 "$work/in/viaje"
sleep 0.8
# Drop any inline completion (the folder's only sub-folder would be offered) before accepting.
xdotool key Delete
sleep 0.2
xdotool key Return
zenity_gone || fail "the folder dialog did not close"

xdotool windowfocus --sync "$app_win"
click passphrase
xdotool type --delay 15 "$passphrase"
sleep 0.3
click open
sleep 1.5
click picture_row
sleep 1.5
if [[ -n "${BVD_SHOT:-}" ]]; then
  import -window "$app_win" "$BVD_SHOT" || fail "no screenshot"
fi

click extract
zenity_window >/dev/null || fail "the save dialog did not appear (was the folder opened and the picture selected?)"
# The name field holds the proposed name, selected; a whole path typed there is taken as is.
xdotool key ctrl+a
xdotool type --delay 15 "$work/out/copia.png"
sleep 0.3
xdotool key Return

for _ in $(seq 100); do [[ -f "$work/out/copia.png" ]] && break; sleep 0.1; done
[[ -f "$work/out/copia.png" ]] || fail "nothing was written to the chosen path"
sleep 0.5
cmp -s "$work/out/copia.png" "$work/in/viaje.png" || fail "the extracted picture differs from the original"
others="$(ls -A "$work/out" | grep -vx 'copia.png')"
[[ -z "$others" ]] || fail "stray files beside the output: $others"
kill -0 "$app_pid" 2>/dev/null || fail "the program ended"
echo "ok: protected folder opened through zenity, picture previewed and extracted byte for byte"
