#!/usr/bin/env bash
# The real program under Xvfb on long texts, driven by xdotool on the start screen: a JSON text of
# one 20,000-character line is opened, then a text of 1,000 lines is opened and scrolled 200 wheel
# notches towards its end. The program must still run after each step (16-bit draw lists abort it
# when a frame draws too much). Exit 77 (skipped) when a tool it needs is missing.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_session.bash"

app="${BVD_APP:-}"
layout_tests="$(dirname "${app:-/nonexistent}")/../tests/browse_tests"

require_tools Xvfb xdotool xdpyinfo
[[ -x "$app" ]] || { echo "skip: BVD_APP must be set"; exit $SKIP; }
[[ -x "$layout_tests" ]] || { echo "skip: $layout_tests not built"; exit $SKIP; }

start_work long-texts
layout_probe "$layout_tests" 'ExploreLongTextLayout.*' BVD_EXPLORE_DIR="$work/in"
require_positions row_json row_lines passphrase open preview

start_xvfb
use_throwaway_home
start_app "$app"

open_container() {
  click "$1"
  unlock clave open
  sleep 2
  expect_app_running
}

open_container row_json
open_container row_lines
scroll_down_at preview
echo "ok: a 20,000-character line and 1,000 lines scrolled by 200 notches, and the program runs on"
