#!/usr/bin/env bash
# The window keeps answering the desktop while the protected-folder pane extracts a 2 GiB file
# ("Extraer": checked whole, then decrypted again into the chosen file): pinged every 100 ms, no
# ping may wait more than 0.25 s. Then the same extraction over a file already there, "Cancelar"
# clicked in the middle of the writing: that file keeps its bytes, nothing is left beside it, and
# the window still answers. The dialogs are a stand-in "zenity" that answers at once. Costly (a
# 2 GiB store, 4 GiB read and 2 GiB written): it runs only with BVD_HEAVY_E2E=1 (label "heavy";
# BVD_BIG_BYTES picks another size); otherwise it exits 77 (skipped), as it does when a tool it
# needs is missing.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_session.bash"

require_heavy "the 2 GiB extraction"
app="${BVD_APP:-}"
folder_tests="${BVD_FOLDER_TESTS:-$(beside_app tests/folder_tests)}"
big_store="${BVD_BIG_STORE:-$(beside_app bench/bvd_bench_big_store)}"
bytes="${BVD_BIG_BYTES:-2147483648}"
require_tools Xvfb xdotool xdpyinfo import convert cmp sha256sum
[[ -x "$app" ]] || { echo "skip: BVD_APP must be set"; exit $SKIP; }
require_programs "$folder_tests" "$big_store"

start_work ping-extract
layout_probe "$folder_tests" 'FolderBigLayout.ExtractionAndCancel'
require_positions drop_tab folder_tab choose passphrase open file_row extract cancel
sum="$("$big_store" "$work/in/grande" bytes "$bytes" 2>"$work/store.log")" || fail "the store was not written: $(cat "$work/store.log")"
destination="$work/out/grande.bin"
stand_in_zenity "$work/in/grande" "$destination"

start_xvfb
use_throwaway_home
start_app "$app"
choose_protected_folder "clave de prueba"
(($(pixels_like file_row '#5EEAD4' 100 14) < 10)) || fail "file names are shown before the folder is opened"
click open
wait_for_pixels file_row '#5EEAD4' 100 14 10 60 || fail "the folder was not opened"
click file_row
sleep 1

# The whole extraction.
start_ping_watch
started=$(now)
click extract
wait_for_file "$destination" 600 || fail "nothing was extracted"
ended=$(now)
sleep 0.5
expect_pings_answered "a $bytes-byte extraction"
echo "extraction of $bytes bytes: $(seconds_between "$started" "$ended") s"
[[ "$(sha256sum <"$destination" | cut -d' ' -f1)" == "$sum" ]] || fail "the extracted file differs from the one stored"
expect_only_file "$work/out" grande.bin
whole_longest=$ping_longest

# Over that file, now other bytes, cancelled in the middle.
cancel_in_the_middle extract "$bytes-byte extraction" "$destination" "$bytes"
expect_app_running
echo "ok: every ping answered during a $bytes-byte extraction (longest ${whole_longest} s) and its cancel (longest ${ping_longest} s)"
