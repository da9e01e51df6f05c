#!/usr/bin/env bash
# The window keeps answering the desktop while a file dialog is open: a dialog program that takes
# 8 s (a stand-in "zenity" on PATH) is opened from "Elegir archivo…" while the window is pinged
# every 100 ms; no ping may wait more than 0.25 s. The pinger is first shown to see a stall (the
# program stopped for 0.6 s). Exit 77 (skipped) when a tool it needs is missing.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_session.bash"

app="${BVD_APP:-}"
vectors="${BVD_VECTORS:-}"
layout_tests="${BVD_APP_TESTS:-$(dirname "${app:-/nonexistent}")/../tests/app_tests}"

require_tools Xvfb xdotool xdpyinfo import convert
[[ -x "$app" && -d "$vectors" ]] || { echo "skip: BVD_APP and BVD_VECTORS must be set"; exit $SKIP; }
[[ -x "$layout_tests" ]] || { echo "skip: $layout_tests not built"; exit $SKIP; }

start_work ping-dialog
layout_probe "$layout_tests" 'SingleFileWindowLayout.*'
require_positions drop_tab choose

# The stand-in answers with a container after 8 s, as a user who looks around for a while.
mkdir -p "$work/bin"
cp "$vectors/containers/ok_size_65537.bvd" "$work/in/"
cat >"$work/bin/zenity" <<SCRIPT
#!/bin/sh
date +%s.%N >"$work/dialog-opened"
sleep 8
date +%s.%N >"$work/dialog-closed"
printf '%s\n' "$work/in/ok_size_65537.bvd"
SCRIPT
chmod +x "$work/bin/zenity"
export PATH="$work/bin:$PATH"

start_xvfb
use_throwaway_home
start_app "$app"

# The pinger sees a stall when there is one.
start_ping_watch
kill -STOP "$app_pid"; sleep 0.6; kill -CONT "$app_pid"; sleep 0.4
stop_ping_watch
awk -v l="$ping_longest" 'BEGIN { exit !(l >= 0.5) }' || fail "the pinger missed a 0.6 s stall (longest ${ping_longest} s)"

click drop_tab
start_ping_watch
click choose
for _ in $(seq 50); do [[ -f "$work/dialog-opened" ]] && break; sleep 0.1; done
[[ -f "$work/dialog-opened" ]] || fail "the dialog was not started"
for _ in $(seq 120); do [[ -f "$work/dialog-closed" ]] && break; sleep 0.1; done
[[ -f "$work/dialog-closed" ]] || fail "the dialog did not end"
sleep 0.5
expect_pings_answered "an 8 s dialog"
expect_app_running
echo "ok: the window answered every ping while an 8 s dialog was open (longest ${ping_longest} s)"
