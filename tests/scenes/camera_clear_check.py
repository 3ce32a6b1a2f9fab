#!/usr/bin/env python3
"""Flies every level's cameras against the scenery: in each level, headless, the chase view and each
of the camera button's views (cab, wheel, both sides), first where the bus spawns and then beside
its first stop's shelter, and the stop camera's glide when the bus is put in that stop's bay. Frame
by frame, the drawing camera must stand inside no static solid and (but for the cab view, the bus's
inside) outside the bus's hull (the script command expect-camera-clear). The script is written from
the level's own data, so the one check serves every level.

usage: camera_clear_check.py BUSWAY [LEVEL...]"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from autopilot_level_check import level_prefab, stops_of  # noqa: E402

LEVELS = list(range(1, 7)) + list(range(21, 27)) + list(range(41, 47))


def views(seconds=0.4):
    # V steps chase -> cab -> wheel -> left side -> right side -> chase.
    lines = ["expect-camera-clear %g" % seconds]
    for _ in range(4):
        lines += ["key V tap", "expect-camera-clear %g" % seconds]
    lines += ["key V tap"]
    return lines


def script(level):
    name, prefab, _ = level_prefab(level)
    _, stops = stops_of(prefab)
    first = "Levels/%s/%s" % (name, stops[0][0])
    mode, number = (0, level) if level < 21 else (1, level) if level < 41 else (2, level)
    lines = ["set GameMode %d" % mode, "set CurrentLevel %d" % number, "expect-scene GamePlay",
             "wait-until 30 expect-active IntroCamera false", "echo \"level %d: at the spawn\"" % level]
    lines += views()
    # Beside the shelter: the bus 14 m short of the bay, facing it (outside the bay, so no stop starts).
    lines += ["place-bus-behind %s 14" % first, "wait 0.5", "echo \"level %d: short of the first stop\"" % level]
    lines += views()
    lines += ["place-bus %s" % first, "echo \"level %d: the stop camera\"" % level,
              "wait-until 3 expect-field %s PassengersTriggerHandler isEnter true" % first,
              "expect-camera-clear 3"]
    return "\n".join(lines) + "\n"


def main():
    busway = sys.argv[1]
    levels = [int(a) for a in sys.argv[2:]] or LEVELS
    failed = []
    for level in levels:
        with tempfile.TemporaryDirectory() as data:
            path = os.path.join(data, "cameras.script")
            with open(path, "w", encoding="utf-8") as f:
                f.write(script(level))
            run = subprocess.run([busway, "--headless", "--data-dir", data, "--scene", "GamePlay", "--script", path],
                                 capture_output=True, text=True, timeout=300)
            tail = [l for l in (run.stdout + run.stderr).splitlines() if "[info]" not in l][-4:]
            print("level %d: %s" % (level, "clear" if run.returncode == 0 else "FAILED\n  " + "\n  ".join(tail)))
            if run.returncode != 0:
                failed.append(level)
    if failed:
        sys.exit("cameras inside something in level(s) %s" % failed)


if __name__ == "__main__":
    main()
