#!/usr/bin/env bash
# The window keeps answering the desktop while "Un archivo" decrypts a 2 GiB container to disk:
# pinged every 100 ms, no ping may wait more than 0.25 s. First over a file already there,
# "Cancelar" clicked in the middle of the writing: that file keeps its bytes, nothing is left beside
# it; then the whole decryption over it. The dialogs are a stand-in "zenity" that answers at once.
# Costly (a 2 GiB fixture and 2 GiB written): it runs only with BVD_HEAVY_E2E=1 (label "heavy";
# BVD_BIG_BYTES picks another size); otherwise it exits 77 (skipped), as it does when a tool it
# needs is missing.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_session.bash"

require_heavy "the 2 GiB decryption"
app="${BVD_APP:-}"
layout_tests="${BVD_APP_TESTS:-$(beside_app tests/app_tests)}"
bytes="${BVD_BIG_BYTES:-2147483648}"
require_tools Xvfb xdotool xdpyinfo import convert cmp
[[ -x "$app" ]] || { echo "skip: BVD_APP must be set"; exit $SKIP; }
require_programs "$layout_tests"

start_work ping-decrypt
layout_probe "$layout_tests" 'SingleFileWindowLayout.*' BVD_BIG_OUT="$work/in" BVD_BIG_BYTES="$bytes" BVD_LAYOUT_CANCEL=1
require_positions drop_tab choose passphrase decrypt cancel
[[ -f "$work/in/grande.bvd" ]] || fail "the big container was not written"
destination="$work/out/grande.bin"
stand_in_zenity "$work/in/grande.bvd" "$destination"

start_xvfb
use_throwaway_home
start_app "$app"
choose_single_file clave

# Over a file already there, cancelled in the middle.
cancel_in_the_middle decrypt "$bytes-byte decryption" "$destination" "$bytes"
cancel_longest=$ping_longest

# The whole decryption, over the same file (the passphrase is still typed after a cancel).
start_ping_watch
started=$(now)
click decrypt
# The file is replaced only once every chunk has verified (renamed into place).
for _ in $(seq 3000); do cmp -s "$destination" "$work/before" || break; sleep 0.1; done
ended=$(now)
sleep 0.5
expect_pings_answered "a $bytes-byte decryption"
[[ "$(stat -c %s "$destination")" == "$bytes" ]] || fail "the written file has the wrong size"
expect_only_file "$work/out" grande.bin
echo "decryption of $bytes bytes: $(seconds_between "$started" "$ended") s"
expect_app_running
echo "ok: every ping answered during a $bytes-byte decryption (longest ${ping_longest} s) and its cancel (longest ${cancel_longest} s)"
