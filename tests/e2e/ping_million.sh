#!/usr/bin/env bash
# The window keeps answering the desktop while a protected folder of 1,000,000 files (one folder
# "datos" holding them all) is opened and shown: pinged every 100 ms from the click on "Abrir" until
# the tree's first rows are drawn and the wheel has run down the list (200 notches) and a second
# after. No ping may wait more than 0.25 s. The folder dialog is a stand-in "zenity" that answers at
# once. Costly (a 150 MB index written and opened): it runs only with BVD_HEAVY_E2E=1 (label "heavy";
# BVD_MILLION_FILES picks another count); otherwise it exits 77 (skipped), as it does when a tool
# it needs is missing.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_session.bash"

require_heavy "the 1,000,000-file folder"
app="${BVD_APP:-}"
folder_tests="${BVD_FOLDER_TESTS:-$(beside_app tests/folder_tests)}"
big_store="${BVD_BIG_STORE:-$(beside_app bench/bvd_bench_big_store)}"
files="${BVD_MILLION_FILES:-1000000}"
require_tools Xvfb xdotool xdpyinfo import convert
[[ -x "$app" ]] || { echo "skip: BVD_APP must be set"; exit $SKIP; }
require_programs "$folder_tests" "$big_store"

start_work ping-million
layout_probe "$folder_tests" 'FolderBigLayout.ManyFiles'
require_positions drop_tab folder_tab choose passphrase open folder_row first_file_row
made=$(now)
"$big_store" "$work/in/millon" files "$files" >"$work/store.log" 2>&1 || fail "the store was not written: $(tail -3 "$work/store.log")"
echo "store of $files files written in $(seconds_between "$made" "$(now)") s ($(cat "$work/store.log"))"
stand_in_zenity "$work/in/millon" "$work/out/nada"

start_xvfb
use_throwaway_home
start_app "$app"
choose_protected_folder "clave de prueba"
# Before the click the first file row's place shows no file name (teal).
(($(pixels_like first_file_row '#5EEAD4' 160 14) < 20)) || fail "file names are shown before the folder is opened"

start_ping_watch
started=$(now)
click open
wait_for_pixels first_file_row '#5EEAD4' 160 14 20 180 || fail "the folder's files were not shown"
shown=$(now)
scroll_down_at first_file_row
scrolled=$(now)
sleep 1
expect_pings_answered "the opening of a $files-file folder"
echo "after the click: first rows shown at $(seconds_between "$started" "$shown") s, the wheel done at $(seconds_between "$started" "$scrolled") s; the longest ping was sent at $(seconds_between "$started" "$ping_longest_sent") s"
expect_app_running
echo "ok: every ping answered while a $files-file folder was opened, shown and scrolled (longest ${ping_longest} s)"
