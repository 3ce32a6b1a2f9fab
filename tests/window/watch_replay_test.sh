#!/usr/bin/env bash
# "Watch replay" on the level-complete panel, clicked through X: the viewer's window opens on the
# run just won (the game's own window hidden meanwhile); Space pauses it, a click on its timeline
# seeks, Escape closes it, and the game's window is back with the panel, whose Menu button works.
# Skips (77) without xvfb-run or xdotool.
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../tools/xvfb.sh"
window_test "$0" "$@"
# No ads: the interstitial due after the win would wait for the viewer and then cover the panel.
start_game "$busway" --ads-fillRate 0 --scene GamePlay --script "$here/watch_replay.script"
fail() {
  echo "FAILED: $*"
  cat "$data/out.txt"
  kill $pid 2>/dev/null
  exit 1
}
for _ in $(seq 120); do
  grep -q "the panel's Watch replay can be clicked" "$data/out.txt" && break
  sleep 0.5
done
grep -q "the panel's Watch replay can be clicked" "$data/out.txt" || fail "the panel never showed"
# The panel's window is centred in the 1280x720 layout; the button sits left of centre under the
# rewards, left of "Race your best" (tools/make_replay_ui.py): (640 - 125, 360 + 88).
xdotool mousemove --window "$wid" 515 448 click 1
viewer=$(timeout 30 xdotool search --sync --name '^Busway replay' | head -1)
[ -n "$viewer" ] || fail "no viewer window"
xdotool search --onlyvisible --name '^Busway$' >/dev/null 2>&1 && fail "the game's window stayed on screen"
sleep 2
xdotool key --window "$viewer" space
sleep 1
# A click a quarter of the way along the timeline (24 px margins, 702 px down) seeks there.
xdotool mousemove --window "$viewer" $((24 + 1232 / 4)) 702 click 1
sleep 2
title=$(xdotool getwindowname "$viewer")
echo "viewer: $title"
import -window root "$data/viewer.png" 2>/dev/null && echo "screenshot taken"
case "$title" in *paused*) ;; *) fail "the viewer is not paused: $title" ;; esac
# The title reads "... MM:SS.s / MM:SS.s ...": the position is a quarter of the run, within a second.
python3 - "$title" <<'PY' || fail "the timeline's click did not seek to a quarter of the run"
import re, sys
m = re.search(r"(\d+):(\d+\.\d) / (\d+):(\d+\.\d)", sys.argv[1])
at, total = int(m[1]) * 60 + float(m[2]), int(m[3]) * 60 + float(m[4])
print("at %.1f s of %.1f s" % (at, total))
sys.exit(0 if abs(at - total / 4) <= 1.0 else 1)
PY
xdotool key --window "$viewer" Escape
for _ in $(seq 60); do
  xdotool search --onlyvisible --name '^Busway$' >/dev/null 2>&1 && break
  sleep 0.5
done
grep -q "Watch replay: the viewer closed (exit 0)" "$data/out.txt" || fail "the viewer did not close cleanly"
sleep 1
# Back on the panel: its Menu button, left of Retry, takes the player on.
xdotool mousemove --window "$wid" 470 510 click 1
wait $pid
code=$?
cat "$data/out.txt" | grep -E "Watch replay|failed|Level 1" 
exit $code
