#!/usr/bin/env bash
# Writes docs/screenshot.png (1280x720), the README's picture of the game. Builds nothing: it runs
# the window build that is there (build/release/busway unless named) on a virtual X server of its
# own and plays city level 1 at high quality: the engine started with its key, the autopilot
# driving towards the first stop with the traffic and the pedestrians about, then the picture.
#   tools/make_screenshot.sh [BUSWAY [OUT.png]]
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
busway=$(realpath -m "${1:-$root/build/release/busway}")
out=$(realpath -m "${2:-$root/docs/screenshot.png}")
if [ ! -x "$busway" ]; then
  echo "make_screenshot: no game at $busway; build it first (tools/run.sh, or" >&2
  echo "  cmake --preset release && cmake --build --preset release)" >&2
  exit 1
fi
. "$root/tools/xvfb.sh"
xvfb_reexec "$0" "$busway" "$out"
game_env
mkdir -p "$(dirname "$out")"
cat >"$data/screenshot.script" <<SCRIPT
set Quality 2
set CurrentLevel 1
set CurrentPlayer 0
load GamePlay
expect-scene GamePlay
wait 3
key E tap
autopilot on 30
wait 12
screenshot $out
SCRIPT
if ! "$busway" --data-dir "$data" --script "$data/screenshot.script" >"$data/out.txt" 2>&1; then
  cat "$data/out.txt" >&2
  echo "make_screenshot: the game failed; no picture" >&2
  exit 1
fi
echo "wrote $out"
