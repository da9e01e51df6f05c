#!/usr/bin/env bash
# The window keeps answering the desktop while "Un archivo" decrypts a 2 GiB container to disk:
# pinged every 100 ms, no ping may wait more than 0.25 s. The dialogs are a stand-in "zenity" that
# answers at once. Costly (a 2 GiB fixture and 2 GiB written): it runs only with BVD_HEAVY_E2E=1
# (label "heavy"; BVD_BIG_BYTES picks another size); otherwise it exits 77 (skipped), as it does
# when a tool it needs is missing.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_session.bash"

[[ "${BVD_HEAVY_E2E:-0}" == 1 ]] || { echo "skip: set BVD_HEAVY_E2E=1 to run the 2 GiB decryption"; exit $SKIP; }
app="${BVD_APP:-}"
layout_tests="${BVD_APP_TESTS:-$(dirname "${app:-/nonexistent}")/../tests/app_tests}"
bytes="${BVD_BIG_BYTES:-2147483648}"
require_tools Xvfb xdotool xdpyinfo import convert
[[ -x "$app" ]] || { echo "skip: BVD_APP must be set"; exit $SKIP; }
[[ -x "$layout_tests" ]] || { echo "skip: $layout_tests not built"; exit $SKIP; }

start_work ping-decrypt
layout_probe "$layout_tests" 'SingleFileWindowLayout.*' BVD_BIG_OUT="$work/in" BVD_BIG_BYTES="$bytes"
require_positions drop_tab choose passphrase decrypt
[[ -f "$work/in/grande.bvd" ]] || fail "the big container was not written"

mkdir -p "$work/bin"
cat >"$work/bin/zenity" <<SCRIPT
#!/bin/sh
case "\$*" in
  *--save*) printf '%s\n' "$work/out/grande.bin" ;;
  *) printf '%s\n' "$work/in/grande.bvd" ;;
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
# The file appears only once every chunk has verified (renamed into place).
for _ in $(seq 1800); do [[ -f "$work/out/grande.bin" ]] && break; sleep 0.1; done
ended=$(date +%s.%N)
[[ -f "$work/out/grande.bin" ]] || fail "nothing was written"
sleep 0.5
stop_ping_watch
[[ "$(stat -c %s "$work/out/grande.bin")" == "$bytes" ]] || fail "the written file has the wrong size"
awk -v a="$started" -v b="$ended" -v n="$bytes" 'BEGIN { printf "decryption of %.0f bytes: %.1f s\n", n, b - a }'
awk -v l="$ping_longest" 'BEGIN { exit !(l <= 0.25) }' ||
  fail "during a $bytes-byte decryption a ping waited ${ping_longest} s for an answer"
expect_app_running
echo "ok: every ping answered during a $bytes-byte decryption (longest ${ping_longest} s)"
