# Shared by the end-to-end scripts that drive the real program under a private X server with
# xdotool and zenity. Sourced, not run: every helper exits the script with 77 (skipped) when the
# machine lacks what it needs, and with 1 on a failure.

SKIP=77
[[ "$(uname -s)" == "Darwin" ]] && { echo "skip: drives the program on a private X server (Linux)"; exit $SKIP; }
work=""; xvfb_pid=""; app_pid=""; ping_pid=""

require_tools() {
  local tool
  for tool; do command -v "$tool" >/dev/null || { echo "skip: $tool is not installed"; exit $SKIP; }; done
}

# stop PID: ask, then insist (a program waiting on a dialog only ends when the dialog does).
stop() {
  local pid="$1"
  [[ -n "$pid" ]] || return 0
  pkill -P "$pid" 2>/dev/null || true
  kill "$pid" 2>/dev/null || return 0
  for _ in $(seq 30); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  # Under set -e a failure here would end the exit trap early (the rest left running) and turn a
  # passing script's status into a failure: an ended process is what we want.
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
cleanup() {
  stop "$ping_pid"
  stop "$app_pid"
  stop "$xvfb_pid"
  [[ -n "$work" ]] && rm -rf "$work"
}
fail() {
  echo "FAIL: $*"
  [[ -f "$work/app.err" ]] && sed 's/^/  app: /' "$work/app.err" | tail -5
  exit 1
}

# start_work NAME: a fresh $work with in/, out/ and home/, removed at exit with everything started.
start_work() {
  work="$(mktemp -d "${TMPDIR:-/tmp}/bvd-e2e-$1.XXXXXX")"
  trap cleanup EXIT
  mkdir -p "$work/in" "$work/out" "$work/home"
}

# layout_probe TESTS FILTER [VAR=VALUE...]: the layout test writes the widgets' places (and any
# fixture the variables ask for) from the same layout code the program runs (960 × 660).
layout_probe() {
  local tests="$1" filter="$2"
  shift 2
  env "$@" BVD_LAYOUT_OUT="$work/layout" "$tests" --gtest_filter="$filter" >"$work/layout.log" 2>&1 ||
    fail "layout probe: $(tail -3 "$work/layout.log")"
}

# The widgets' centres, written by a layout test from the same layout code the program runs.
at() { awk -v n="$1" '$1 == n { print $2, $3 }' "$work/layout"; }
require_positions() {
  local w
  for w; do [[ -n "$(at "$w")" ]] || fail "no position for $w"; done
}

# A private X server; it picks a free display itself and names it (no race with other runs).
start_xvfb() {
  local n
  mkfifo "$work/display"
  Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1280x900x24 3>"$work/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  read -r -t 15 n <"$work/display" || { echo "skip: Xvfb did not start"; exit $SKIP; }
  export DISPLAY=":$n"
  for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  xdpyinfo >/dev/null 2>&1 || { echo "skip: Xvfb did not start"; exit $SKIP; }
}

# The dialogs (children of the program) inherit this: a throw-away home, English texts, no
# accessibility bus to wait for.
use_throwaway_home() {
  export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
  export LANG=C.UTF-8 NO_AT_BRIDGE=1 GTK_A11Y=none GIO_USE_VFS=local XDG_CURRENT_DESKTOP=GNOME
  unset SDL_VIDEODRIVER
}

# start_app PROGRAM: started in $work/in; sets app_pid and app_win once the window shows its first
# frames (the selected tab's pink on screen). A click sent before those is lost, and a sanitizer
# build on a loaded machine can take seconds to get there.
start_app() {
  local pink=0
  (cd "$work/in" && exec "$1") >"$work/app.out" 2>"$work/app.err" &
  app_pid=$!
  app_win="$(timeout 20 xdotool search --sync --onlyvisible --name 'Brimvolder' | head -1)"
  [[ -n "$app_win" ]] || fail "the window did not appear"
  for _ in $(seq 150); do
    expect_app_running
    import -window "$app_win" "$work/first-frame.png" 2>/dev/null &&
      pink="$(convert "$work/first-frame.png" -fill black +opaque '#FF74F3' -fill white -opaque '#FF74F3' \
                -format '%[fx:round(mean*w*h)]' info: 2>/dev/null)" || pink=0
    ((pink > 3000)) && break
    sleep 0.2
  done
  ((pink > 3000)) || fail "the window drew no frame"
  rm -f "$work/first-frame.png"
  sleep 1
}
expect_app_running() { kill -0 "$app_pid" 2>/dev/null || fail "the program ended"; }

# click NAME: the widget's centre, relative to the program's window.
click() {
  local x y
  read -r x y <<<"$(at "$1")"
  xdotool mousemove --window "$app_win" "$x" "$y"
  sleep 0.2
  xdotool click 1
  sleep 0.4
}

# Waits for a zenity window and gives it the keyboard.
zenity_window() {
  local w
  # A GTK dialog can take long to start on a loaded machine (a sanitizer run beside other builds).
  w="$(timeout 45 xdotool search --sync --onlyvisible --class zenity | head -1)"
  [[ -n "$w" ]] || return 1
  xdotool windowfocus --sync "$w"
  sleep 0.8
}
zenity_gone() {
  for _ in $(seq 50); do xdotool search --onlyvisible --class zenity >/dev/null 2>&1 || return 0; sleep 0.1; done
  return 1
}

# GTK's folder chooser starts in the working folder rather than "Recent", where a typed folder
# cannot be accepted. Call after use_throwaway_home.
folder_chooser_in_working_folder() {
  export GSETTINGS_BACKEND=keyfile
  mkdir -p "$XDG_CONFIG_HOME/glib-2.0/settings"
  printf "[org/gtk/settings/file-chooser]\nstartup-mode='cwd'\n" >"$XDG_CONFIG_HOME/glib-2.0/settings/keyfile"
}

# choose_in_dialog WHAT PATH: the dialog the last click opened takes PATH in its location field,
# then the program gets the keyboard back.
choose_in_dialog() {
  zenity_window || fail "the $1 dialog did not appear"
  xdotool key ctrl+l
  sleep 0.3
  xdotool type --delay 15 "$2"
  sleep 0.8
  # Drop any inline completion (a folder's only sub-folder would be offered) before accepting.
  xdotool key Delete
  sleep 0.2
  xdotool key Return
  zenity_gone || fail "the $1 dialog did not close"
  xdotool windowfocus --sync "$app_win"
}

# unlock PASSPHRASE BUTTON: typed into the passphrase field, then BUTTON clicked.
unlock() {
  click passphrase
  xdotool type --delay 15 "$1"
  sleep 0.3
  click "$2"
}

# scroll_down_at NAME: 200 wheel notches over the widget, the program checked every 10.
scroll_down_at() {
  local x y
  read -r x y <<<"$(at "$1")"
  xdotool mousemove --window "$app_win" "$x" "$y"
  sleep 0.3
  for _ in $(seq 20); do
    xdotool click --repeat 10 --delay 20 5
    expect_app_running
  done
  sleep 1
  expect_app_running
}

# save_as PATH: in an open save dialog the name field holds the proposed name, selected; a whole
# path typed there is taken as is. Waits for the file to appear.
save_as() {
  xdotool key ctrl+a
  xdotool type --delay 15 "$1"
  sleep 0.3
  xdotool key Return
  for _ in $(seq 100); do [[ -f "$1" ]] && break; sleep 0.1; done
  [[ -f "$1" ]] || fail "nothing was written to the chosen path"
  sleep 0.5  # the rename is atomic; this only lets the frame finish
}

# expect_only_file FOLDER NAME: nothing stray beside the output.
expect_only_file() {
  local others
  others="$(ls -A "$1" | grep -vx "$2")"
  [[ -z "$others" ]] || fail "stray files beside the output: $others"
}

# start_ping_watch: from now on the program's window gets a _NET_WM_PING every 100 ms, as a desktop
# sends them (tests/e2e/ping_watch.c); call after start_app.
start_ping_watch() {
  [[ -x "${BVD_PING_WATCH:-}" ]] || { echo "skip: BVD_PING_WATCH (ping_watch) is not built"; exit $SKIP; }
  "$BVD_PING_WATCH" "$app_win" >"$work/pings" 2>"$work/pings.err" &
  ping_pid=$!
  sleep 0.3
}
# stop_ping_watch: ends the pings; sets ping_longest (seconds) and ping_longest_sent (when that
# ping was sent, as `date +%s.%N` prints) and prints what was seen.
stop_ping_watch() {
  local _w sent answered
  kill -TERM "$ping_pid" 2>/dev/null
  wait "$ping_pid" 2>/dev/null
  ping_pid=""
  read -r _w sent _w answered _w ping_longest _w ping_longest_sent <"$work/pings" ||
    fail "no report from ping_watch: $(cat "$work/pings.err")"
  echo "pings: $sent sent, $answered answered, longest unanswered ${ping_longest} s"
}
# expect_pings_answered WHAT: stops the pings and fails when any waited more than 0.25 s.
expect_pings_answered() {
  stop_ping_watch
  awk -v l="$ping_longest" 'BEGIN { exit !(l <= 0.25) }' ||
    fail "during $1 a ping waited ${ping_longest} s for an answer (a desktop says \"not responding\" at ~5 s)"
}

# --- the costly ping checks (label "heavy") ------------------------------------------------------

# require_heavy WHAT: such a check runs only with BVD_HEAVY_E2E=1; otherwise it is skipped.
require_heavy() {
  [[ "${BVD_HEAVY_E2E:-0}" == 1 ]] || { echo "skip: set BVD_HEAVY_E2E=1 to run $1"; exit $SKIP; }
}
# beside_app PATH: a program of the same build as the window program (BVD_APP), by its place there.
beside_app() { echo "$(dirname "${BVD_APP:-/nonexistent}")/../$1"; }
# require_programs PATH...: skipped when one is not built.
require_programs() {
  local p
  for p; do [[ -x "$p" ]] || { echo "skip: $p is not built"; exit $SKIP; }; done
}

# stand_in_zenity OPEN SAVE: a "zenity" first on PATH that answers at once, SAVE to a save dialog
# and OPEN to any other (a file or a folder to open).
stand_in_zenity() {
  mkdir -p "$work/bin"
  cat >"$work/bin/zenity" <<SCRIPT
#!/bin/sh
case "\$*" in
  *--save*) printf '%s\n' "$2" ;;
  *) printf '%s\n' "$1" ;;
esac
SCRIPT
  chmod +x "$work/bin/zenity"
  export PATH="$work/bin:$PATH"
}

# The stand-in dialog is answered with the file to open; then the passphrase is typed (not sent).
choose_single_file() {
  click drop_tab
  click choose
  sleep 0.5
  click passphrase
  xdotool type --delay 15 "$1"
  sleep 0.3
}
# The same for a protected folder, up to its passphrase typed (not sent).
choose_protected_folder() {
  click drop_tab
  click folder_tab
  click choose
  sleep 0.5
  click passphrase
  xdotool type --delay 15 "$1"
  sleep 0.3
}

# wait_for_file PATH SECONDS: true once PATH exists (a safe save renames it into place when done).
wait_for_file() {
  local i
  for ((i = 0; i < $2 * 10; i++)); do [[ -e "$1" ]] && return 0; sleep 0.1; done
  [[ -e "$1" ]]
}
now() { date +%s.%N; }
# seconds_between START END
seconds_between() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", b - a }'; }

# pixels_like NAME COLOUR W H: how many pixels of a W × H box centred on the widget are near COLOUR
# (#RRGGBB) in a screenshot of the window taken now.
pixels_like() {
  local x y
  read -r x y <<<"$(at "$1")"
  import -window "$app_win" "$work/look.png" 2>/dev/null || { echo 0; return; }
  convert "$work/look.png" -crop "$3x$4+$((x - $3 / 2))+$((y - $4 / 2))" +repage -fuzz 20% \
    -fill black +opaque "$2" -fill white -opaque "$2" -format '%[fx:round(mean*w*h)]' info: 2>/dev/null || echo 0
}
# wait_for_pixels NAME COLOUR W H COUNT SECONDS: true once the box shows at least COUNT of them.
wait_for_pixels() {
  local deadline
  deadline=$(awk -v s="$6" -v n="$(now)" 'BEGIN { printf "%.1f", n + s }')
  while awk -v d="$deadline" -v n="$(now)" 'BEGIN { exit !(n < d) }'; do
    expect_app_running
    (($(pixels_like "$1" "$2" "$3" "$4") >= $5)) && return 0
    sleep 0.2
  done
  return 1
}

# writing_into FOLDER: the size of the biggest file the program has open inside FOLDER (0 when
# none); a temporary without a name (O_TMPFILE) still shows there as "FOLDER/#N (deleted)".
writing_into() {
  local fd target size biggest=0
  for fd in /proc/"$app_pid"/fd/*; do
    target="$(readlink "$fd" 2>/dev/null)" || continue
    [[ "$target" == "$1"/* ]] || continue
    size="$(stat -L -c %s "$fd" 2>/dev/null)" || continue
    ((size > biggest)) && biggest=$size
  done
  echo "$biggest"
}

# cancel_in_the_middle ACTION WHAT DESTINATION BYTES: DESTINATION (the path the stand-in save dialog
# answers) is given other bytes first; ACTION is clicked with the window pinged, and "cancel" once a
# quarter of BYTES (at most 512 MiB) is seen written. Fails unless the program lets go of its file,
# DESTINATION keeps its bytes, nothing is left beside it and every ping was answered.
cancel_in_the_middle() {
  local action="$1" what="$2" destination="$3" bytes="$4" cancel_at written folder
  folder="$(dirname "$destination")"
  printf 'lo que había antes\n' >"$destination"
  cp "$destination" "$work/before"
  cancel_at=$((bytes / 4 < 536870912 ? bytes / 4 : 536870912))
  start_ping_watch
  click "$action"
  for _ in $(seq 2400); do (($(writing_into "$folder") >= cancel_at)) && break; sleep 0.05; done
  written=$(writing_into "$folder")
  ((written >= cancel_at)) || fail "the $what was not seen writing (at $written bytes)"
  click cancel
  for _ in $(seq 100); do (($(writing_into "$folder") == 0)) && break; sleep 0.1; done
  (($(writing_into "$folder") == 0)) || fail "the cancelled $what still has its file open"
  sleep 1  # the window keeps answering after the cancel
  expect_pings_answered "a cancelled $what"
  cmp -s "$destination" "$work/before" || fail "the cancelled $what changed the file that was there"
  expect_only_file "$folder" "$(basename "$destination")"
  echo "cancelled with $written bytes written: the old file kept, nothing beside it"
}
