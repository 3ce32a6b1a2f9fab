#!/usr/bin/env bash
# Writes docs/red_light.png (city level 1 driven by the autopilot, standing at Mill Lane's stop line
# with the light held at red, seen from the cab: the red lamps lit, the oncoming cars queued at their
# line) from the window build, on a virtual X server of its own, in a fresh data folder.
#   tools/make_lights_screenshot.sh [BUSWAY]
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
busway=$(realpath -m "${1:-$root/build/release/busway}")
[ -x "$busway" ] || { echo "make_lights_screenshot: no game at $busway; build it first" >&2; exit 1; }
. "$root/tools/xvfb.sh"
xvfb_reexec "$0" "$busway"
game_env
cat >"$data/lights.script" <<SCRIPT
set Quality 2
set GameMode 0
set CurrentLevel 1
set CityLevel 1
set CurrentPlayer 0
load GamePlay
wait 1
light Levels/City_01/Scenery/Junctions/Junction_1 red
key E tap
autopilot on
wait-until 60 expect-log "stops for the red light at Mill Lane"
wait-until 30 expect-text Dashboard/Speedometer/Speed_Text "0 km/h"
wait 1
expect-light Levels/City_01/Scenery/Junctions/Junction_1 red
dump-state
key V tap
wait 1.5
screenshot $root/docs/red_light.png
SCRIPT
if ! "$busway" --data-dir "$data" --script "$data/lights.script" >"$data/out.txt" 2>&1; then
  tail -40 "$data/out.txt" >&2
  echo "make_lights_screenshot: the game failed; no picture" >&2
  exit 1
fi
grep -o "stops for the.*" "$data/out.txt"; grep -o "\"TrafficLights\":\[[^]]*\]" "$data/out.txt"; grep -o "\"Bus\":{[^}]*}" "$data/out.txt"
echo "wrote $root/docs/red_light.png"
