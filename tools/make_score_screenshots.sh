#!/usr/bin/env bash
# Writes docs/score_panel.png (city level 1 won by the sloppy driver, seed 3: the completion panel
# with its score card) and docs/level_grid.png (the city grid afterwards, the level's best stars
# under its button) from the window build, on a virtual X server of its own, in a fresh data folder.
#   tools/make_score_screenshots.sh [BUSWAY]
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
busway=$(realpath -m "${1:-$root/build/release/busway}")
[ -x "$busway" ] || { echo "make_score_screenshots: no game at $busway; build it first" >&2; exit 1; }
. "$root/tools/xvfb.sh"
xvfb_reexec "$0" "$busway"
game_env
python3 - "$data/score.script" "$root/docs" <<'PY'
import os, sys
sys.path.insert(0, os.path.join(os.path.dirname(sys.argv[2]), "tests", "scenes"))
import autopilot_level_check as a
name, prefab, final = a.level_prefab(1)
_, stops = a.stops_of(prefab)
lines = a.script_for(1, name, stops, final, "autopilot sloppy 3").splitlines()
lines = [l for l in lines if not l.startswith("expect-save") and not l.startswith("print-field")]
lines = ["set Quality 2"] + lines + [
    # The interstitial after a win, and the house ad over the menu, closed as a player would.
    "wait-until 30 expect-active HouseAdView/HouseAd true", "ad-close", "wait 2", "screenshot %s/score_panel.png" % sys.argv[2],
    "load LevelSelection", "wait 2",
    "wait-until 30 expect-clickable Canvas/ModeSelection_Panel/CityMode_Button",
    "click Canvas/ModeSelection_Panel/CityMode_Button", "click Canvas/ModeSelection_Panel/Select_Btn",
    "wait 2", "screenshot %s/level_grid.png" % sys.argv[2]]
open(sys.argv[1], "w").write("\n".join(lines) + "\n")
PY
if ! "$busway" --data-dir "$data" --script "$data/score.script" >"$data/out.txt" 2>&1; then
  tail -40 "$data/out.txt" >&2
  echo "make_score_screenshots: the game failed; no pictures" >&2
  exit 1
fi
grep -E "scored|Score (Comfort|Rules|Precision|Time)" "$data/out.txt"
echo "wrote $root/docs/score_panel.png and $root/docs/level_grid.png"
