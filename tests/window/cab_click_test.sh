#!/usr/bin/env bash
# The cab in a real window: clicks sent by xdotool to the dashboard start the engine, try cruise
# control at rest (greyed, nothing happens) and switch to the cab view. Skips (77) without xvfb-run or xdotool.
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../tools/xvfb.sh"
window_test "$0" "$@"
start_game "$busway" --scene GamePlay --script "$here/cab_click.script"
sleep 3
# The dashboard's left column in the 1280x720 layout (tools/make_dashboard.py): ENGINE, CRUISE, VIEW.
for at in "101 143" "101 186" "101 487"; do
  xdotool mousemove --window "$wid" $at click 1
  sleep 0.5
done
wait $pid
code=$?
cat "$data/out.txt"
exit $code
