#!/usr/bin/env python3
"""Drives one level blind from its spawn for two minutes: full throttle, the steering held hard to
one side and switched to the other every few seconds, as a driver who has lost the road would. The
bus must stay inside the level's area (never farther from its route's lane than the level's edge
allows) and above its ground (never below the lowest point of its lane less a margin), and at the
end the recover command must put it back on its lane at rest (or be refused, should a stop have taken
the bus or the level have been lost on the way).

usage: blind_drive_check.py BUSWAY LEVEL [--dt S] [--seconds S] [--switch S]"""
import argparse
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from autopilot_level_check import CONTENT, MODES, level_prefab  # noqa: E402

# The edge stands at most about 15 m from the road's centre and the lane up to 6.5 m beside it.
AREA_METRES = 25.0
BELOW_GROUND = 2.0
SAMPLE = 2  # seconds between looks at the bus


def lane_floor(prefab):
    route = next(c for c in prefab["children"] if c["name"] == "Route")
    lane = next(c for c in route["children"] if c["name"] == "Waypoints")
    return min(w["position"][1] for w in lane["children"])


def script_for(level, seconds, switch):
    mode = (level - 1) // 20
    lines = ["set GameMode %d" % mode, "set CurrentLevel %d" % level, "set %s %d" % (MODES[mode][0], level - 20 * mode),
             "set CurrentPlayer 0", "load GamePlay", "wait 1", "key E tap", "wait 2", "key W down"]
    t, side = 0, "Left"
    while t < seconds:
        lines += ["key %s down" % side]
        held = 0
        while held < switch and t < seconds:
            lines += ["wait %d" % SAMPLE, "dump-state"]
            held += SAMPLE
            t += SAMPLE
        lines += ["key %s up" % side]
        side = "Right" if side == "Left" else "Left"
    # Then the way back: the bus on its lane at rest (refused, and the run fails there, if a stop has it).
    lines += ["key W up", "echo \"blind drive over\"", "recover", "dump-state"]
    return "\n".join(lines) + "\n"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("busway")
    ap.add_argument("level", type=int)
    ap.add_argument("--dt", default="0.04")
    ap.add_argument("--seconds", type=int, default=120)
    ap.add_argument("--switch", type=int, default=6)
    a = ap.parse_args()
    name, prefab, _ = level_prefab(a.level)
    floor = lane_floor(prefab) - BELOW_GROUND
    text = script_for(a.level, a.seconds, a.switch)
    with tempfile.TemporaryDirectory() as data:
        script = os.path.join(data, "blind.script")
        with open(script, "w", encoding="utf-8") as f:
            f.write(text)
        run = subprocess.run([a.busway, "--headless", "--content", CONTENT, "--data-dir", os.path.join(data, "save"),
                              "--dt", a.dt, "--script", script], capture_output=True, text=True)
    out = run.stdout + run.stderr
    looks = []
    for line in run.stdout.splitlines():
        if line.startswith("{") and '"Bus"' in line:
            bus = json.loads(line).get("Bus")
            if bus:
                looks.append(bus)
    # A stop that took the bus on the way, or a level lost on the way (a timed one's clock), refuses it.
    refusal = next((r for r in ("a stop has the bus", "the level is over") if "recover refused: " + r in out), None)
    held = bool(refusal) and run.returncode == 1
    if held:
        pass
    elif run.returncode != 0:
        print(text + out)
        sys.exit("level %d (%s): the blind drive did not run (exit %d)" % (a.level, name, run.returncode))
    else:
        back = looks.pop()
        if back["offRouteMeters"] > 0.5 or back["speed"] > 1 or back["upright"] < 0.95:
            sys.exit("level %d (%s): recover left the bus off its lane or moving: %s" % (a.level, name, json.dumps(back)))
    if len(looks) < a.seconds // SAMPLE:
        print(text + out)
        sys.exit("level %d (%s): %d looks at the bus, wanted %d" % (a.level, name, len(looks), a.seconds // SAMPLE))
    worst_off = max(b["offRouteMeters"] for b in looks)
    lowest = min(b["position"][1] for b in looks)
    moved = max(abs(b["speed"]) for b in looks)
    print("level %d (%s): %d looks, at most %.1f m off the lane, lowest at y = %.2f (floor %.2f), top %.0f km/h; %s" % (
        a.level, name, len(looks), worst_off, lowest, floor, moved,
        "recover refused: " + refusal if held else "recovered onto the lane"))
    if moved < 5:
        sys.exit("level %d (%s): the bus never drove" % (a.level, name))
    for i, b in enumerate(looks):
        if b["offRouteMeters"] > AREA_METRES or b["position"][1] < floor:
            sys.exit("level %d (%s): after %d s the bus is outside the level's area: %s" % (
                a.level, name, (i + 1) * SAMPLE, json.dumps(b)))


if __name__ == "__main__":
    main()
