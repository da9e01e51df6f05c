#!/usr/bin/env bash
# The window keeps answering the desktop while Explorar opens a 1 GiB container (picked in the
# drives tree, "Abrir"): pinged every 100 ms for 15 s from the click, no ping may wait more than
# 0.25 s. Costly (a 1 GiB fixture): it runs only with BVD_HEAVY_E2E=1 (label "heavy";
# BVD_BIG_BYTES picks another size); otherwise it exits 77 (skipped), as it does when a tool it
# needs is missing.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_session.bash"

require_heavy "the 1 GiB Explorar open"
app="${BVD_APP:-}"
browse_tests="$(beside_app tests/browse_tests)"
app_tests="${BVD_APP_TESTS:-$(beside_app tests/app_tests)}"
bytes="${BVD_BIG_BYTES:-1073741824}"
require_tools Xvfb xdotool xdpyinfo import convert
[[ -x "$app" ]] || { echo "skip: BVD_APP must be set"; exit $SKIP; }
require_programs "$browse_tests" "$app_tests"

start_work ping-explore
# The places of the tree row and "Abrir" for a container named foto.bvd; then a big one of the
# same name and passphrase takes its place.
layout_probe "$browse_tests" 'ExploreWindowLayout.*' BVD_EXPLORE_DIR="$work/in"
require_positions row passphrase open extract
env BVD_BIG_OUT="$work/in" BVD_BIG_BYTES="$bytes" "$app_tests" --gtest_filter='*BigContainerFixture*' >"$work/big.log" 2>&1 ||
  fail "the big container was not written: $(tail -3 "$work/big.log")"
mv -f "$work/in/grande.bvd" "$work/in/foto.bvd"

start_xvfb
use_throwaway_home
start_app "$app"
click row
click passphrase
xdotool type --delay 15 clave
sleep 0.3
start_ping_watch
click open
sleep "${BVD_EXPLORE_WAIT:-15}"
expect_pings_answered "a $bytes-byte Explorar open"
# Opened and verified: "Extraer" stands where the layout puts it, enabled. Its fill is read beside
# the label, not at the centre: there the dark letters on pink blend to half-bright pink, which
# looks like a faded button but is the text (a disabled button is CARD grey, not pink at all).
import -window "$app_win" "$work/shot.png" || fail "no screenshot"
read -r ex ey <<<"$(at extract)"
fx=$((ex - 42))
colour="$(convert "$work/shot.png" -format "%[fx:int(255*p{$fx,$ey}.r)],%[fx:int(255*p{$fx,$ey}.g)],%[fx:int(255*p{$fx,$ey}.b)]" info:)"
IFS=, read -r r g b <<<"$colour"
((r > 235 && g > 95 && g < 140 && b > 220)) ||
  fail "no enabled \"Extraer\" after the wait (fill pixel $colour): the container did not open or did not verify"
echo "Extraer's fill: $colour"
expect_app_running
echo "ok: every ping answered while Explorar opened $bytes bytes (longest ${ping_longest} s)"
