#!/usr/bin/env bash
# With no display to open a window on, the program says so in one "Error: " line and exits 1
# (SDL would otherwise run it on an invisible offscreen window).
set -euo pipefail
# A Mac always has its display and no X server: this is about X11 and SDL's offscreen driver.
[[ "$(uname -s)" == "Darwin" ]] && { echo "skip: a Linux (X11) check"; exit 77; }
app="${BVD_APP:?BVD_APP names the program}"
err="$(mktemp)"
# A session always has its runtime folder; without one, libwayland adds a line of its own.
runtime="$(mktemp -d)"
trap 'rm -rf "$err" "$runtime"' EXIT

status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER XDG_RUNTIME_DIR="$runtime" timeout 30 "$app" >/dev/null 2>"$err" || status=$?
if (( status != 1 )); then echo "window_no_display: exit status $status, expected 1" >&2; exit 1; fi
if [[ "$(wc -l <"$err")" -ne 1 ]] || ! head -1 "$err" | grep -q '^Error: .'; then
  echo "window_no_display: expected one \"Error: \" line, got: $(cat "$err")" >&2
  exit 1
fi
echo "window_no_display: ok ($(cat "$err"))"
