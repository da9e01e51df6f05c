#!/usr/bin/env bash
# The window keeps answering the desktop while a container whose slot costs 1 GiB of Argon2id is
# unlocked and decrypted ("Un archivo", "Descifrar"): pinged every 100 ms, no ping may wait more
# than 0.25 s. The dialogs are a stand-in "zenity" that answers at once (the container to open, the
# path to save to). Costly (a 1 GiB fixture made with one Argon2id run, then the unlock): it runs
# only with BVD_HEAVY_E2E=1 (label "heavy"); otherwise it exits 77 (skipped), as it does when a tool
# it needs is missing.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_session.bash"

require_heavy "the 1 GiB unlock"
app="${BVD_APP:-}"
layout_tests="${BVD_APP_TESTS:-$(beside_app tests/app_tests)}"
require_tools Xvfb xdotool xdpyinfo import convert cmp
[[ -x "$app" ]] || { echo "skip: BVD_APP must be set"; exit $SKIP; }
require_programs "$layout_tests"

start_work ping-unlock
layout_probe "$layout_tests" 'SingleFileWindowLayout.*' BVD_COSTLY_OUT="$work/in"
require_positions drop_tab choose passphrase decrypt
[[ -f "$work/in/costoso.bvd" ]] || fail "the costly container was not written"
stand_in_zenity "$work/in/costoso.bvd" "$work/out/costoso.bin"

start_xvfb
use_throwaway_home
start_app "$app"
choose_single_file clave

start_ping_watch
started=$(now)
click decrypt
wait_for_file "$work/out/costoso.bin" 60 || fail "nothing was written"
ended=$(now)
sleep 0.5
expect_pings_answered "a 1 GiB Argon2id unlock"
cmp -s "$work/out/costoso.bin" "$work/in/costoso.plain" || fail "the written file differs from the plaintext"
echo "unlock and decryption: $(seconds_between "$started" "$ended") s"
expect_app_running
echo "ok: every ping answered during a 1 GiB Argon2id unlock (longest ${ping_longest} s)"
