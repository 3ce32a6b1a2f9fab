#!/usr/bin/env python3
"""Writes the gameplay part of highway levels 2 to 6 (content/prefabs/levels/highway_02 .. 06.json):
the level definition (objectives and their instructions, clock, reward bands), the spawn point, the
route points and the stops with their camera points, from the table below; then runs the scenery
and stop tools on those files for the rest (road, lanes, waypoints, stop boxes, walkers). A route
is a chain of long straights and gentle curves; the curves are written as route points every few
degrees, so the road follows the arc itself. Stops stand in the slow lane beside the kerb, in the
middle of a straight, heading along the road. It prints each level's route length and the fuel rate
that burns half a tank over it, for the level's entry in content/scenes/GamePlay.json.

Levels 2 to 6 climb in length, in the number of stops and in how tight the clock is."""
import math
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
import scene_json  # noqa: E402
from make_stops import STOPS  # noqa: E402  the stops' kinds and walker counts

HERE = os.path.dirname(__file__)
LEVELS = os.path.join(HERE, "..", "content", "prefabs", "levels")
R = scene_json.rounded

STOP_OFFSET = 6.0   # metres right of the centre line: the slow lane, beside the kerb
ARC_STEP = 3.0      # degrees between route points on a curve
FUEL_PER_METRE_PER_RATE = 3.6  # the fuel tank burns speed (km/h) x rate per second
TANK = 100
ROUTE_SHARE = 0.35  # each route burns about a third of a full tank: a driver's mistakes still fit

# A route: ("S", metres) a straight, ("C", degrees, radius) a curve (positive turns right).
# A stop: (segment index of its straight, metres into that straight, kind, place, instruction).
# Clock: None for an untimed level, else (minutes, seconds).
LEVELS_TABLE = [
    {
        "file": "highway_02.json", "name": "HighWay_02", "clock": None,
        "route": [("S", 480), ("C", 24, 420), ("S", 560), ("C", -24, 420), ("S", 420)],
        "stops": [
            (0, 300, "pick", "Motorway Junction", "Pick up the hikers at the Motorway Junction stop."),
            (2, 280, "fuel", "Fuel Station", "Pull into the Fuel Station on the slow lane."),
            (4, 260, "drop", "Lakeside Park and Ride", "Drop the hikers at the Lakeside Park and Ride."),
        ],
    },
    {
        "file": "highway_03.json", "name": "HighWay_03", "clock": (7, 30),
        "route": [("S", 420), ("C", -30, 380), ("S", 620), ("C", 22, 480), ("S", 520)],
        "stops": [
            (0, 260, "pick", "Airport Link", "Collect the flight crew at the Airport Link stop."),
            (2, 330, "stay", "Hilltop Services", "Give the crew a break at Hilltop Services."),
            (4, 330, "drop", "Airport Terminal", "Drop the crew at the Airport Terminal before their flight."),
        ],
    },
    {
        "file": "highway_04.json", "name": "HighWay_04", "clock": (9, 30),
        "route": [("S", 520), ("C", 30, 360), ("S", 520), ("C", -40, 330), ("S", 540), ("C", 20, 460), ("S", 420)],
        "stops": [
            (0, 280, "pick", "Riverside Interchange", "Pick up the fans at the Riverside Interchange."),
            (2, 270, "fuel", "Truck Stop", "Fill up at the Truck Stop."),
            (4, 290, "pick", "Stadium Road", "More fans wait at the Stadium Road stop."),
            (6, 260, "drop", "Stadium", "Drop every fan at the Stadium gates."),
        ],
    },
    {
        "file": "highway_05.json", "name": "HighWay_05", "clock": None,
        "route": [("S", 460), ("C", -36, 360), ("S", 560), ("C", 42, 400), ("S", 540), ("C", -26, 440),
                  ("S", 500)],
        "stops": [
            (0, 280, "pick", "Northgate", "Pick up the tour group at Northgate."),
            (2, 300, "stay", "Castle View Services", "Stop at Castle View Services for the photo break."),
            (4, 280, "pick", "Old Mill", "Two more travellers wait at the Old Mill."),
            (6, 280, "drop", "Coast Road Terminal", "Drop the whole group at the Coast Road Terminal."),
        ],
    },
    {
        "file": "highway_06.json", "name": "HighWay_06", "clock": (12, 15),
        "route": [("S", 460), ("C", 28, 380), ("S", 520), ("C", -38, 360), ("S", 520), ("C", 30, 420),
                  ("S", 500), ("C", -22, 460), ("S", 400)],
        "stops": [
            (0, 270, "pick", "City Ring", "Pick up the night coach passengers at the City Ring."),
            (2, 290, "stay", "Midway Services", "Let the passengers stretch their legs at Midway Services."),
            (4, 270, "pick", "Forest Junction", "Collect the travellers at Forest Junction."),
            (6, 270, "fuel", "Fuel Plaza", "Fill the tank at the Fuel Plaza."),
            (8, 230, "drop", "Harbour Ferry Port", "Drop everyone at the Harbour Ferry Port in time for the boat."),
        ],
    },
]

# Coins by the share of the clock still left at the win; only logged (the level's pay is fixed).
REWARD_BANDS = [
    {"MinTime": 70, "MaxTime": 80, "RewardInfo": [{"RewardType": "Coins", "RewardAmount": 500}]},
    {"MinTime": 80, "MaxTime": 100, "RewardInfo": [{"RewardType": "Coins", "RewardAmount": 900}]},
    {"MinTime": 0, "MaxTime": 69, "RewardInfo": [{"RewardType": "Coins", "RewardAmount": 200}]},
]
CAMERA = [
    {"name": "CamPoints", "children": [
        {"name": "Point_1", "position": [-8, 18, -50]},
        {"name": "Point_2", "position": [-9, 6, -16]},
        {"name": "Point_3", "position": [-6, 0, 6]}]},
    {"name": "CamFinal", "position": [-10, 3.5, 14], "rotation": [6.5, 134, 0]},
    {"name": "Shelter", "position": [0, 0, 0]},
]


def forward(yaw):
    a = math.radians(yaw)
    return (math.sin(a), math.cos(a))


def right(yaw):
    f = forward(yaw)
    return (f[1], -f[0])


def lay_out(route):
    """Route points from the spawn at the origin heading +Z, and each straight's start and heading."""
    at, yaw = (0.0, 0.0), 0.0
    points, straights = [at], {}
    for i, seg in enumerate(route):
        if seg[0] == "S":
            straights[i] = (at, yaw)
            f = forward(yaw)
            at = (at[0] + f[0] * seg[1], at[1] + f[1] * seg[1])
            points.append(at)
        else:
            _, turn, radius = seg
            steps = max(1, int(math.ceil(abs(turn) / ARC_STEP)))
            side = 1 if turn > 0 else -1
            r = right(yaw)
            centre = (at[0] + r[0] * radius * side, at[1] + r[1] * radius * side)
            for k in range(1, steps + 1):
                y = yaw + turn * k / steps
                rr = right(y)
                points.append((centre[0] - rr[0] * radius * side, centre[1] - rr[1] * radius * side))
            yaw += turn
            at = points[-1]
    return points, straights


def length(points):
    return sum(math.hypot(b[0] - a[0], b[1] - a[1]) for a, b in zip(points, points[1:]))


def stop_object(index, straight, into):
    (x, z), yaw = straight
    f, r = forward(yaw), right(yaw)
    p = (x + f[0] * into + r[0] * STOP_OFFSET, z + f[1] * into + r[1] * STOP_OFFSET)
    return {"name": "Stop_%d" % index, "position": [R(p[0], 2), 0, R(p[1], 2)], "rotation": [0, R(yaw % 360, 2), 0],
            "components": [{"type": "MiniMapItem", "iconColor": [1, 0.8, 0.1, 1], "iconSize": 28}],
            "children": [dict(c) for c in CAMERA]}


def prefab(level):
    points, straights = lay_out(level["route"])
    stops = [stop_object(i + 1, straights[seg], into) for i, (seg, into, *_rest) in enumerate(level["stops"])]
    timed = level["clock"] is not None
    minutes, seconds = level["clock"] or (0, 0)
    definition = {
        "LevelObject": "@.", "playerSpawnPoint": "@./SpawnPoint", "Items": [],
        "Objectives": [{"FinishPoint": "@./Route/Stops/Stop_%d" % (i + 1), "Instruction": s[4]}
                       for i, s in enumerate(level["stops"])],
        "isTimeBased": timed, "Minutes": minutes, "Seconds": seconds,
        "GiveReward": timed, "RewardLevels": REWARD_BANDS if timed else [],
    }
    route = [{"name": "P%d" % i, "position": [R(p[0], 2), 0, R(p[1], 2)]} for i, p in enumerate(points)]
    return {
        "name": level["name"], "active": False,
        "components": [{"type": "LevelDefinition", "Level": definition}],
        "children": [
            {"name": "SpawnPoint", "position": [0, 0, 0], "rotation": [0, 0, 0]},
            {"name": "Scenery", "children": []},
            {"name": "Route", "children": route + [{"name": "Stops", "children": stops}]},
        ],
    }, length(points)


def main():
    files, last = [], (0, 0)
    for level in LEVELS_TABLE:
        kinds = [k[0] for k in STOPS.get(level["file"], [])]
        if kinds != [s[2] for s in level["stops"]]:
            raise SystemExit("%s: the stops here are %s, tools/make_stops.py has %s" % (
                level["file"], [s[2] for s in level["stops"]], kinds))
        doc, metres = prefab(level)
        # The mode climbs: every level longer than the one before, with no fewer stops.
        if metres <= last[0] or len(level["stops"]) < last[1]:
            raise SystemExit("%s: %.0f m and %d stops, after %.0f m and %d stops" % (
                level["file"], metres, len(level["stops"]), last[0], last[1]))
        last = (metres, len(level["stops"]))
        path = os.path.join(LEVELS, level["file"])
        scene_json.save(path, doc)
        files.append(level["file"])
        rate = TANK * ROUTE_SHARE / (FUEL_PER_METRE_PER_RATE * metres)
        clock = "untimed" if level["clock"] is None else "%d:%02d" % level["clock"]
        print("%s: %.0f m, %d stops (%s), %s, fuelConsumptionRate %.4f" % (
            level["name"], metres, len(level["stops"]), " ".join(s[2] for s in level["stops"]), clock, rate))
    # The rest of each level from the tools that write it for every level.
    for tool in ("make_level_scenery.py", "make_stops.py"):
        subprocess.run([sys.executable, os.path.join(HERE, tool)] + files, check=True)


if __name__ == "__main__":
    main()
