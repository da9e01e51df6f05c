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
layout_probe "$folder_tests" 'FolderLongTextLayout.*' BVD_STORE_OUT="$work/in/textos"
require_positions drop_tab folder_tab choose passphrase open json_row lines_row preview

start_xvfb
use_throwaway_home
folder_chooser_in_working_folder
start_app "$app"

click drop_tab
click folder_tab
click choose
choose_in_dialog folder "$work/in/textos"
unlock "$passphrase" open
sleep 1.5
expect_app_running
click json_row
sleep 1.5
expect_app_running
click lines_row
sleep 1.5
expect_app_running
scroll_down_at preview
echo "ok: a 20,000-character line and 1,000 lines scrolled by 200 notches in the folder pane, and the program runs on"
