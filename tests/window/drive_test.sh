#!/usr/bin/env bash
# The game in a real window driven like a player would: once the level is up, xdotool presses E
# (the engine) and holds Up for 2 s; the bus has moved along the road by the end. Skips (77)
# without xvfb-run or xdotool.
set -u
busway=$1
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${BUSWAY_IN_XVFB:-}" ]; then
  command -v xvfb-run >/dev/null && command -v xdotool >/dev/null || { echo "no xvfb-run/xdotool: skipped"; exit 77; }
  err=$(mktemp)
  for attempt in 1 2 3; do  # a display number raced for by parallel tests: start the server again
    BUSWAY_IN_XVFB=1 xvfb-run -n $((100 + ($$ + attempt * 389) % 3000)) -s "-screen 0 1280x720x24 -nolisten tcp" "$0" "$@" 2>"$err"
    code=$?
    grep -q "Xvfb failed to start" "$err" && [ $code -ne 0 ] && [ $attempt -lt 3 ] && { sleep $attempt; continue; }
    cat "$err" >&2; rm -f "$err"; exit $code
  done
fi
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
export LP_NUM_THREADS=2 SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS="detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
"$busway" --data-dir "$data" --script "$here/drive.script" > "$data/out.txt" 2>&1 &
pid=$!
wid=$(timeout 20 xdotool search --sync --name '^Busway$' | head -1)
[ -n "$wid" ] || { echo "no window"; kill $pid; cat "$data/out.txt"; exit 1; }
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
