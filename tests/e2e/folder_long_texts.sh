#!/usr/bin/env bash
# The real program under Xvfb on long texts in a protected folder: the folder chosen through
# zenity's dialog and unlocked, then a JSON text of one 20,000-character line previewed, then a
# text of 1,000 lines previewed and scrolled 200 wheel notches. The program must still run after
# each step. Exit 77 (skipped) when a tool it needs is missing.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_session.bash"

app="${BVD_APP:-}"
folder_tests="${BVD_FOLDER_TESTS:-$(dirname "${app:-/nonexistent}")/../tests/folder_tests}"

require_tools Xvfb xdotool zenity xdpyinfo
[[ -x "$app" ]] || { echo "skip: BVD_APP must be set"; exit $SKIP; }
[[ -x "$folder_tests" ]] || { echo "skip: $folder_tests not built"; exit $SKIP; }

passphrase="atardecer en la sierra"
start_work folder-long-texts
BVD_STORE_OUT="$work/in/textos" BVD_LAYOUT_OUT="$work/layout" \
  "$folder_tests" --gtest_filter='FolderLongTextLayout.*' >"$work/layout.log" 2>&1 ||
  fail "layout probe: $(tail -3 "$work/layout.log")"
require_positions drop_tab folder_tab choose passphrase open json_row lines_row preview

start_xvfb
use_throwaway_home
# The folder chooser starts in the working folder rather than "Recent".
export GSETTINGS_BACKEND=keyfile
mkdir -p "$XDG_CONFIG_HOME/glib-2.0/settings"
printf "[org/gtk/settings/file-chooser]\nstartup-mode='cwd'\n" >"$XDG_CONFIG_HOME/glib-2.0/settings/keyfile"
start_app "$app"

click drop_tab
click folder_tab
click choose
zenity_window || fail "the folder dialog did not appear"
xdotool key ctrl+l
sleep 0.3
xdotool type --delay 15 "$work/in/textos"
sleep 0.8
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
expect_app_running
click json_row
sleep 1.5
expect_app_running
click lines_row
sleep 1.5
expect_app_running
read -r x y <<<"$(at preview)"
xdotool mousemove --window "$app_win" "$x" "$y"
sleep 0.3
for _ in $(seq 20); do
  xdotool click --repeat 10 --delay 20 5
  expect_app_running
done
sleep 1
expect_app_running
echo "ok: a 20,000-character line and 1,000 lines scrolled by 200 notches in the folder pane, and the program runs on"
