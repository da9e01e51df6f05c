#!/usr/bin/env bash
# The window keeps answering the desktop while a container whose slot costs 1 GiB of Argon2id is
# unlocked and decrypted ("Un archivo", "Descifrar"): pinged every 100 ms, no ping may wait more
# than 0.25 s. The dialogs are a stand-in "zenity" that answers at once (the container to open, the
# path to save to). Costly (a 1 GiB fixture made with one Argon2id run, then the unlock): it runs
# only with BVD_HEAVY_E2E=1 (label "heavy"); otherwise it exits 77 (skipped), as it does when a tool
# it needs is missing.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_session.bash"

[[ "${BVD_HEAVY_E2E:-0}" == 1 ]] || { echo "skip: set BVD_HEAVY_E2E=1 to run the 1 GiB unlock"; exit $SKIP; }
app="${BVD_APP:-}"
layout_tests="${BVD_APP_TESTS:-$(dirname "${app:-/nonexistent}")/../tests/app_tests}"
require_tools Xvfb xdotool xdpyinfo import convert cmp
[[ -x "$app" ]] || { echo "skip: BVD_APP must be set"; exit $SKIP; }
[[ -x "$layout_tests" ]] || { echo "skip: $layout_tests not built"; exit $SKIP; }

start_work ping-unlock
layout_probe "$layout_tests" 'SingleFileWindowLayout.*' BVD_COSTLY_OUT="$work/in"
require_positions drop_tab choose passphrase decrypt
[[ -f "$work/in/costoso.bvd" ]] || fail "the costly container was not written"

mkdir -p "$work/bin"
cat >"$work/bin/zenity" <<SCRIPT
#!/bin/sh
case "\$*" in
  *--save*) printf '%s\n' "$work/out/costoso.bin" ;;
  *) printf '%s\n' "$work/in/costoso.bvd" ;;
esac
SCRIPT
chmod +x "$work/bin/zenity"
export PATH="$work/bin:$PATH"

start_xvfb
use_throwaway_home
start_app "$app"
click drop_tab
click choose
sleep 0.5
click passphrase
xdotool type --delay 15 clave
sleep 0.3

start_ping_watch
started=$(date +%s.%N)
click decrypt
for _ in $(seq 600); do [[ -f "$work/out/costoso.bin" ]] && break; sleep 0.1; done
ended=$(date +%s.%N)
[[ -f "$work/out/costoso.bin" ]] || fail "nothing was written"
sleep 0.5
stop_ping_watch
cmp -s "$work/out/costoso.bin" "$work/in/costoso.plain" || fail "the written file differs from the plaintext"
awk -v a="$started" -v b="$ended" 'BEGIN { printf "unlock and decryption: %.1f s\n", b - a }'
awk -v l="$ping_longest" 'BEGIN { exit !(l <= 0.25) }' ||
  fail "during a 1 GiB Argon2id unlock a ping waited ${ping_longest} s for an answer"
expect_app_running
echo "ok: every ping answered during a 1 GiB Argon2id unlock (longest ${ping_longest} s)"
