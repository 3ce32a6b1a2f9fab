#!/usr/bin/env python3
"""Writes the gameplay data of off-road levels 2 to 6 (content/prefabs/levels/offroad_02.json ..
offroad_06.json): the level definition (objectives, clock, reward bands), the spawn point, the
route points and the stops with their camera points, then runs tools/make_level_scenery.py and
tools/make_stops.py over them for the rest. The tracks climb and fall: each route point carries
the track's height there (the scenery tool lays the road and the ground through those heights), and
every stop sits on a level stretch of its own, 35 m before and 25 m after it at the stop's height.
Rerun it after changing a table below; it prints each route's length, its climb and the fuel rate
that burns half the tank over it (content/scenes/GamePlay.json holds the rates)."""
import math
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
import scene_json  # noqa: E402

TOOLS = os.path.dirname(os.path.abspath(__file__))
LEVELS = os.path.join(TOOLS, "..", "content", "prefabs", "levels")
R = scene_json.rounded

FLAT_BEFORE, FLAT_AFTER = 35.0, 25.0  # the level stretch round a stop, along its leg
END_CLEAR = 20.0  # between a level stretch and a corner, where the corner's bend runs
MAX_GRADE = 0.075  # between two heights along the track (the smoothed profile stays near it)
STOP_RIGHT = 1.8  # a stop's box sits this far right of the track's centre line
ROUTE_FUEL = 35.0  # fuel units the route should burn (a full tank holds 100): mistakes still fit

# Per level: corners (x, z, height), then the stops as (leg, metres along it, height, kind,
# instruction); a leg runs from corner i to corner i + 1. The clock: None for an untimed level,
# else (minutes, seconds).
LEVELS_TABLE = [
    {"file": "offroad_02.json", "name": "OffRoad_02", "clock": None,
     "corners": [(0, 0, 0), (50, 240, 6), (-20, 460, 14), (40, 700, 9), (30, 860, 10.5)],
     "stops": [(0, 120, 2.5, "pick", "Follow the quarry road up to the Gravel Pit and pick up the quarrymen."),
               (2, 110, 12, "stay", "Stop at the Lookout: the quarrymen get out for a break and come back."),
               (3, 100, 10, "drop", "Take them down to Stonebridge Farm.")]},
    {"file": "offroad_03.json", "name": "OffRoad_03", "clock": (4, 45),
     "corners": [(0, 0, 0), (-40, 200, 4), (60, 380, 16), (20, 600, 22), (120, 800, 12), (110, 950, 8)],
     "stops": [(0, 100, 2, "pick", "Pick up the foresters at the Sawmill."),
               (2, 120, 20, "fuel", "Fill up at the Ranger Station pump on the pass."),
               (4, 95, 9, "drop", "Bring the foresters down to Pine Hollow before the clock runs out.")]},
    {"file": "offroad_04.json", "name": "OffRoad_04", "clock": None,
     "corners": [(0, 0, 0), (30, 180, 2), (-60, 380, 12), (-40, 560, 24), (60, 740, 20), (20, 940, 10),
                 (40, 1060, 8)],
     "stops": [(0, 95, 1, "pick", "Collect the anglers at the River Camp; the track is slippery in the rain."),
               (3, 100, 23, "pick", "Pick up the hikers at the Ford, up on the ridge."),
               (5, 65, 8.5, "drop", "Bring everyone down to Willow Bend.")]},
    {"file": "offroad_05.json", "name": "OffRoad_05", "clock": (6, 15),
     "corners": [(0, 0, 0), (-30, 200, 3), (50, 400, 14), (10, 600, 24), (-70, 780, 30), (0, 980, 22),
                 (90, 1150, 12), (70, 1280, 10)],
     "stops": [(0, 100, 1.5, "pick", "Pick up the farm hands at the Orchard Gate."),
               (2, 110, 19, "stay", "Stop at the Windmill: the farm hands take their break."),
               (4, 100, 27, "fuel", "Fill up at the Ridge pump."),
               (6, 75, 11, "drop", "Take them to the Cattle Market before the clock runs out.")]},
    {"file": "offroad_06.json", "name": "OffRoad_06", "clock": (7, 30),
     "corners": [(0, 0, 0), (40, 190, 5), (-50, 360, 14), (30, 530, 24), (-40, 720, 34), (60, 880, 38),
                 (0, 1060, 30), (90, 1220, 20), (60, 1420, 16)],
     "stops": [(0, 100, 2.5, "pick", "Pick up the climbers at Base Camp."),
               (4, 95, 36, "stay", "Stop at the Waterfall: the climbers get out for photos."),
               (5, 95, 34.5, "pick", "Collect the rangers at the Summit Hut."),
               (7, 60, 19, "fuel", "Refuel at the Old Mine."),
               (7, 150, 17, "drop", "Bring everyone down to Valley Town before the clock runs out.")]},
]

def sub(a, b):
    return (a[0] - b[0], a[1] - b[1])


def length(a):
    return math.hypot(a[0], a[1])


def yaw_of(t):
    return math.degrees(math.atan2(t[0], t[1])) % 360


def route_points(level):
    """The corners with the level stretches round the stops: (x, z, height) in order, and each
    stop's pose (x, z, height, yaw)."""
    corners = level["corners"]
    by_leg = {}
    for st in level["stops"]:
        by_leg.setdefault(st[0], []).append(st)
    pts, poses = [corners[0]], []
    for i in range(len(corners) - 1):
        a, b = corners[i], corners[i + 1]
        leg = sub(b[:2], a[:2])
        L = length(leg)
        t = (leg[0] / L, leg[1] / L)
        right = (t[1], -t[0])
        last = 0.0
        for leg_i, at, h, kind, _ in sorted(by_leg.get(i, []), key=lambda s: s[1]):
            if at - FLAT_BEFORE < max(END_CLEAR, last + 5) or at + FLAT_AFTER > L - END_CLEAR:
                raise SystemExit("%s: stop at %g m on leg %d (%.0f m) leaves no room for its level stretch"
                                 % (level["file"], at, i, L))
            for d in (at - FLAT_BEFORE, at + FLAT_AFTER):
                pts.append((a[0] + t[0] * d, a[1] + t[1] * d, h))
            last = at + FLAT_AFTER
            c = (a[0] + t[0] * at + right[0] * STOP_RIGHT, a[1] + t[1] * at + right[1] * STOP_RIGHT)
            poses.append((c[0], c[1], h, yaw_of(t)))
        pts.append(b)
    for p, q in zip(pts, pts[1:]):
        run = length(sub(q[:2], p[:2]))
        if abs(q[2] - p[2]) / run > MAX_GRADE:
            raise SystemExit("%s: %.1f%% between (%g, %g) and (%g, %g)" % (
                level["file"], 100 * abs(q[2] - p[2]) / run, p[0], p[1], q[0], q[1]))
    return pts, poses


def stop_object(k, pose):
    x, z, h, yaw = pose
    return {"name": "Stop_%d" % k, "position": R([x, h, z], 2), "rotation": [0, R(yaw, 1), 0],
            "components": [{"type": "MiniMapItem", "iconColor": [1, 0.8, 0.1, 1], "iconSize": 28}],
            "children": [
                {"name": "CamPoints", "children": [{"name": "Point_1", "position": [-8, 18, -50]},
                                                   {"name": "Point_2", "position": [-9, 6, -16]},
                                                   {"name": "Point_3", "position": [-6, 0, 6]}]},
                {"name": "CamFinal", "position": [-10, 3.5, 14], "rotation": [6.5, 134, 0]},
                {"name": "Shelter", "position": [0, 0, 0]}]}


def definition(level):
    timed = level["clock"] is not None
    minutes, seconds = level["clock"] or (8, 0)
    bands = ([{"MinTime": 40, "MaxTime": 100, "RewardInfo": [{"RewardType": "Coins", "RewardAmount": 500}]},
              {"MinTime": 0, "MaxTime": 39, "RewardInfo": [{"RewardType": "Coins", "RewardAmount": 200}]}]
             if timed else
             [{"MinTime": 100, "MaxTime": 100, "RewardInfo": [{"RewardType": "Coins", "RewardAmount": 300}]},
              {"MinTime": 0, "MaxTime": 99, "RewardInfo": [{"RewardType": "Other", "RewardAmount": 1}]}])
    objectives = [{"FinishPoint": "@./Route/Stops/Stop_%d" % (k + 1), "Instruction": st[4]}
                  for k, st in enumerate(level["stops"])]
    return {"type": "LevelDefinition", "Level": {
        "LevelObject": "@.", "playerSpawnPoint": "@./SpawnPoint", "Items": [], "Objectives": objectives,
        "isTimeBased": timed, "Minutes": minutes, "Seconds": seconds, "GiveReward": True, "RewardLevels": bands}}


def prefab(level):
    pts, poses = route_points(level)
    first = sub(pts[1][:2], pts[0][:2])
    spawn = {"name": "SpawnPoint", "position": R([pts[0][0], pts[0][2], pts[0][1]], 2),
             "rotation": [0, R(yaw_of(first), 1), 0]}
    route = [{"name": "P%d" % i, "position": R([p[0], p[2], p[1]], 2)} for i, p in enumerate(pts)]
    stops = [stop_object(k + 1, pose) for k, pose in enumerate(poses)]
    doc = {"name": level["name"], "components": [definition(level)],
           "children": [spawn, {"name": "Scenery", "children": []},
                        {"name": "Route", "children": route + [{"name": "Stops", "children": stops}]}]}
    run = sum(length(sub(q[:2], p[:2])) for p, q in zip(pts, pts[1:]))
    climb = sum(max(0.0, q[2] - p[2]) for p, q in zip(pts, pts[1:]))
    return doc, run, climb


def main():
    names = []
    for level in LEVELS_TABLE:
        doc, run, climb = prefab(level)
        path = os.path.join(LEVELS, level["file"])
        scene_json.save(path, doc)
        names.append(level["file"])
        kinds = " ".join(s[3] for s in level["stops"])
        print("wrote %s: %.0f m, %.0f m of climbing, top %.0f m, stops %s, %s; fuelConsumptionRate %.4f" % (
            os.path.normpath(path), run, climb, max(c[2] for c in level["corners"]), kinds,
            "untimed" if level["clock"] is None else "%d:%02d" % level["clock"], ROUTE_FUEL / (3.6 * run)))
    for tool in ("make_level_scenery.py", "make_stops.py"):
        subprocess.run([sys.executable, os.path.join(TOOLS, tool)] + names, check=True)


if __name__ == "__main__":
    main()
