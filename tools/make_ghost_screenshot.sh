#!/usr/bin/env bash
# Writes docs/ghost_run.png (1280x720), the README's picture of a ghost race. Builds nothing: it
# runs the build that is there (build/release/busway unless named). City level 1 is won headless
# by the autopilot, which keeps that win as the level's best; then the window plays the level
# again on a virtual X server of its own, setting off 20 s late, and takes the picture as the bus
# reaches the first stop: the ghost of the best win pulling out of the bay ahead, and the time
# behind it at the top.
#   tools/make_ghost_screenshot.sh [BUSWAY [OUT.png]]
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
busway=$(realpath -m "${1:-$root/build/release/busway}")
out=$(realpath -m "${2:-$root/docs/ghost_run.png}")
if [ ! -x "$busway" ]; then
  echo "make_ghost_screenshot: no game at $busway; build it first" >&2
  exit 1
fi
. "$root/tools/xvfb.sh"
xvfb_reexec "$0" "$busway" "$out"
game_env
mkdir -p "$(dirname "$out")"
cat >"$data/best.script" <<SCRIPT
set CurrentLevel 1
set CurrentPlayer 0
load GamePlay
wait 3
key E tap
autopilot on 30
wait-until 297 expect-active Canvas/LevelComplete true
SCRIPT
cat >"$data/race.script" <<SCRIPT
set Quality 2
set CurrentLevel 1
set CurrentPlayer 0
load GamePlay
expect-scene GamePlay
wait 3
key E tap
wait 20
autopilot on 30
wait-until 297 expect-field Levels/City_01/Route/Stops/Stop_1 PassengersTriggerHandler isEnter true
frames 2
expect-active Canvas/GhostTime true
print-field Canvas/GhostTime/Time Text text
print-ghost
screenshot $out
SCRIPT
if ! "$busway" --headless --data-dir "$data" --script "$data/best.script" >"$data/out.txt" 2>&1 ||
   ! "$busway" --data-dir "$data" --script "$data/race.script" >>"$data/out.txt" 2>&1; then
  cat "$data/out.txt" >&2
  echo "make_ghost_screenshot: the game failed; no picture" >&2
  exit 1
fi
grep -v "\[info\]" "$data/out.txt" | grep -v "^$"
echo "wrote $out"
