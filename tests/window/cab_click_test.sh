#!/usr/bin/env bash
# The cab in a real window: clicks sent by xdotool to the dashboard start the engine, try cruise
# control at rest (greyed, nothing happens) and switch to the cab view. Skips (77) without xvfb-run or xdotool.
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
# The GL driver's lifetime allocations are not ours; sanitizer builds still catch memory errors.
export ASAN_OPTIONS="detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
"$busway" --data-dir "$data" --scene GamePlay --script "$here/cab_click.script" > "$data/out.txt" 2>&1 &
pid=$!
wid=$(timeout 20 xdotool search --sync --name '^Busway$' | head -1)
[ -n "$wid" ] || { echo "no window"; kill $pid; cat "$data/out.txt"; exit 1; }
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
