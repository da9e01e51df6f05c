#!/usr/bin/env bash
# The idle window under software OpenGL (Xvfb + Mesa llvmpipe) at 960 × 660: what it costs, what it
# looks like, and that it draws nothing while unmapped.
# - CPU: the program's own CPU time (user + system, all threads) over a few seconds of idling, as a
#   share of one core. Measured as process time, not wall time, so a busy machine does not inflate it.
# - Picture: screenshots at the two moments the background pulse rests at an extreme (pink halo
#   brightest, then teal halo brightest) match the reference shots within a few levels per channel.
#   Left out: the logo (its own halo pulses at another rate) and the tree's rows (they list this
#   machine's "/").
# - Unmapped (minimised, on another desktop): no frames, almost no CPU; mapped again, it draws.
# BVD_IDLE_SHOTS=DIR keeps this run's screenshots there (how the reference shots were taken).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
app="${BVD_APP:?BVD_APP names the program}"
source "$here/xvfb_session.bash"
require_tools Xvfb xdotool xdpyinfo import convert

reference="$here/reference"
IDLE_CPU_LIMIT=40      # % of one core; the old loop took most of a core here, now about a fifth
HIDDEN_CPU_LIMIT=2     # % of one core while unmapped
TOLERANCE=6            # levels of 255, per channel

start_work idle
mkfifo "$work/display"
# A screen the size of the window: it opens at (0, 0) and a screenshot of the root is the window.
Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 960x660x24 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
read -r -t 15 n <"$work/display" || { echo "skip: Xvfb did not start"; exit $SKIP; }
export DISPLAY=":$n"
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
use_throwaway_home
export LIBGL_ALWAYS_SOFTWARE=1
xdotool mousemove 959 659  # nothing hovered

(cd / && exec "$app") >"$work/app.out" 2>"$work/app.err" &
app_pid=$!
app_win="$(timeout 20 xdotool search --sync --onlyvisible --name 'Brimvolder' | head -1)"
[[ -n "$app_win" ]] || fail "the window did not appear"

now() { date +%s.%N; }
# Pixels of one exact colour in a shot.
count() { convert "$1" -fill black +opaque "$2" -fill white -opaque "$2" -format '%[fx:mean*w*h]' info:; }
shot() { import -window root "$1"; }
# cpu_share SECONDS: the program's CPU time (all its threads) over that much wall time, in % of one core.
ticks() { awk '{ print $14 + $15 }' "/proc/$app_pid/stat"; }
cpu_share() {
  local t0 c0 t1 c1
  t0="$(now)"; c0="$(ticks)"
  sleep "$1"
  t1="$(now)"; c1="$(ticks)"
  awk -v c="$((c1 - c0))" -v hz="$(getconf CLK_TCK)" -v w="$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')" \
    'BEGIN { printf "%.1f", 100 * c / hz / w }'
}

# The halos pulse with sin(0.8 t) (a period of 7.85 s), the pink one brightest when the teal one is
# gone. Over a little more than one period, keep the shot where each is brightest, judged by one
# pixel inside all its circles and outside every widget. Between runs (and against the reference)
# this picks the same moment of the pulse without knowing the program's clock; near either peak
# the halos hold still for about a second (their alphas are whole numbers).
level() { convert "$1" -format "%[fx:round(255*p{$2,$3}.$4)]" info:; }
best_pink=-1; best_teal=-1; shots=0
end_at="$(awk -v n="$(now)" 'BEGIN { printf "%.3f", n + 9 }')"
while awk -v n="$(now)" -v e="$end_at" 'BEGIN { exit !(n < e) }' || (( shots < 12 )); do
  shot "$work/now.png"
  shots=$((shots + 1))
  pink_level="$(level "$work/now.png" 380 60 r)"
  teal_level="$(level "$work/now.png" 945 648 g)"
  (( pink_level > best_pink )) && { best_pink=$pink_level; cp "$work/now.png" "$work/pink.png"; }
  (( teal_level > best_teal )) && { best_teal=$teal_level; cp "$work/now.png" "$work/teal.png"; }
done

idle="$(cpu_share 5)"
expect_app_running

xdotool windowunmap --sync "$app_win"
sleep 0.5
hidden="$(cpu_share 3)"
expect_app_running
xdotool windowmap --sync "$app_win"
sleep 0.5
shot "$work/back.png"
back_pink="$(count "$work/back.png" '#FF74F3' | cut -d. -f1)"

if [[ -n "${BVD_IDLE_SHOTS:-}" ]]; then
  mkdir -p "$BVD_IDLE_SHOTS"
  cp "$work/pink.png" "$work/teal.png" "$BVD_IDLE_SHOTS/"
fi

# Largest difference of any channel, outside the logo and the tree's rows.
difference() {
  convert "$1" "$2" -compose difference -composite \
    -fill black -draw 'rectangle 440,10 520,90' -draw 'rectangle 36,250 395,632' \
    -separate -evaluate-sequence max -format '%[fx:round(maxima*255)] %[fx:mean*255]' info:
}
status=0
report="idle: CPU ${idle} % of a core; unmapped ${hidden} %"
for name in pink teal; do
  [[ -f "$reference/idle-$name.png" ]] || { echo "FAIL: no reference shot idle-$name.png"; status=1; continue; }
  read -r worst mean <<<"$(difference "$reference/idle-$name.png" "$work/$name.png")"
  report+="; $name shot: largest difference $worst, mean $(printf '%.2f' "$mean")"
  (( worst <= TOLERANCE )) || { echo "FAIL: the $name shot differs by $worst levels (at most $TOLERANCE)"; status=1; }
done
echo "$report"
# A sanitizer build spends its own time on every frame: its figure is reported, not judged.
if [[ "${BVD_SANITIZED:-0}" == 1 ]]; then
  echo "sanitizer build: the idle CPU figure is not judged"
elif ! awk -v c="$idle" -v l="$IDLE_CPU_LIMIT" 'BEGIN { exit !(c <= l) }'; then
  echo "FAIL: idle CPU ${idle} % of a core (at most ${IDLE_CPU_LIMIT})"; status=1
fi
awk -v c="$hidden" -v l="$HIDDEN_CPU_LIMIT" 'BEGIN { exit !(c <= l) }' ||
  { echo "FAIL: CPU ${hidden} % of a core while unmapped (at most ${HIDDEN_CPU_LIMIT})"; status=1; }
(( back_pink > 3000 )) || { echo "FAIL: mapped again, the window was not drawn (PINK ${back_pink} px)"; status=1; }
exit "$status"
