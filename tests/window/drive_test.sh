#!/usr/bin/env bash
# The game in a real window driven like a player would: once the level is up, xdotool presses E
# (the engine) and holds Up for 2 s; the bus has moved along the road by the end. Skips (77)
# without xvfb-run or xdotool.
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../tools/xvfb.sh"
window_test "$0" "$@"
start_game "$busway" --script "$here/drive.script"
sleep 1.2
xdotool key --window "$wid" e
sleep 0.2
xdotool keydown --window "$wid" Up
sleep 2
xdotool keyup --window "$wid" Up
wait $pid
code=$?
cat "$data/out.txt" | grep -v '^\S* \S* \[info\]'
[ $code -eq 0 ] || exit $code
bus=$(grep -o '"Bus":{[^}]*}' "$data/out.txt")
[ -n "$bus" ] || { echo "drive_test: no bus in dump-state"; exit 1; }
# Spawned at the origin heading +Z: 2 s of throttle from rest takes a city bus several metres.
python3 - "$bus" <<'PY' || exit 1
import json, sys
bus = json.loads("{" + sys.argv[1] + "}")["Bus"]
z = bus["position"][2]
print("the bus went %.1f m along the road; engine running: %s" % (z, bus["engineRunning"]))
sys.exit(0 if bus["engineRunning"] and z > 3 else 1)
PY
