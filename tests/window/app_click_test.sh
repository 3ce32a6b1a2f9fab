#!/usr/bin/env bash
# The game in a real window: a click sent by xdotool to the main menu's Play button takes the
# player to the garage. Skips (77) without xvfb-run or xdotool.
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
"$busway" --data-dir "$data" --scene MainMenu --script "$here/app_click.script" > "$data/out.txt" 2>&1 &
pid=$!
wid=$(timeout 20 xdotool search --sync --name '^Busway$' | head -1)
[ -n "$wid" ] || { echo "no window"; kill $pid; cat "$data/out.txt"; exit 1; }
sleep 1
# Play is the big green button at (250, 234) of the 1280x720 layout.
xdotool mousemove --window "$wid" 250 234 click 1
wait $pid
code=$?
cat "$data/out.txt"
exit $code
