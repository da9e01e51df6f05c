#!/usr/bin/env bash
# A whole session with an empty home: the real program under Xvfb opens a container on the start
# screen, shows its picture, plays the chime and saves the plain file; afterwards nothing new may
# exist in the home folder (HOME and every XDG_* folder point into it) or in the working folder,
# and the saved file is the only file in the folder chosen for it. The save dialog is a stand-in
# zenity that answers with a path, so that only this program's own writing is looked at (the real
# dialogs keep files of their own). The chime is played through SDL's disk driver into a file
# outside the home folder, which also shows that sound was opened. Exit 77 (skipped) when a tool it
# needs is missing.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_session.bash"

app="${BVD_APP:-}"
layout_tests="$(dirname "${app:-/nonexistent}")/../tests/browse_tests"

require_tools Xvfb xdotool xdpyinfo cmp find
[[ -x "$app" ]] || { echo "skip: BVD_APP must be set"; exit $SKIP; }
[[ -x "$layout_tests" ]] || { echo "skip: $layout_tests not built"; exit $SKIP; }

start_work nothing
layout_probe "$layout_tests" 'ExploreWindowLayout.*' BVD_EXPLORE_DIR="$work/in"
mv "$work/in/foto.expected.png.plain" "$work/expected.png"
require_positions row passphrase open extract

# The stand-in dialog: every call answers with the path to save to.
mkdir -p "$work/bin"
cat >"$work/bin/zenity" <<SCRIPT
#!/bin/sh
echo "$work/out/foto.png"
SCRIPT
chmod +x "$work/bin/zenity"

start_xvfb
use_throwaway_home
export XDG_CACHE_HOME="$HOME/.cache" XDG_STATE_HOME="$HOME/.local/state" XDG_RUNTIME_DIR="$HOME/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export PATH="$work/bin:$PATH"
listing() { (cd "$1" && find . | LC_ALL=C sort); }
home_before="$(listing "$HOME")"
in_before="$(listing "$work/in")"
expect_nothing_new() {  # expect_nothing_new WHEN
  local home_after
  home_after="$(listing "$HOME")"
  [[ "$home_after" == "$home_before" ]] ||
    fail "$1, written into the home folder: $(diff <(echo "$home_before") <(echo "$home_after") | grep '^>' | tr '\n' ' ')"
  [[ "$(listing "$work/in")" == "$in_before" ]] || fail "$1, written into the working folder"
}

# Started and left alone with the machine's own sound drivers: sound is not opened (connecting to
# PulseAudio would leave its files in the home folder), nor anything else written.
start_app "$app"
sleep 1
expect_app_running
stop "$app_pid"
app_pid=""
expect_nothing_new "at start"

# The whole session, the chime going to a file outside the home folder.
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/chime.raw"
start_app "$app"
[[ ! -e "$work/chime.raw" ]] || fail "sound was opened before any chime"
click row
unlock clave open
for _ in $(seq 80); do [[ -s "$work/chime.raw" ]] && break; expect_app_running; sleep 0.25; done
[[ -s "$work/chime.raw" ]] || fail "no chime was played after opening"
click extract
for _ in $(seq 50); do [[ -f "$work/out/foto.png" ]] && break; sleep 0.1; done
cmp -s "$work/out/foto.png" "$work/expected.png" || fail "the saved file differs from the plain picture"
sleep 1  # let a few frames pass after the save
expect_app_running
stop "$app_pid"
app_pid=""

expect_nothing_new "after a whole session"
expect_only_file "$work/out" foto.png
echo "ok: a whole session wrote only the saved file"
