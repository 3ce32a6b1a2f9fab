#!/usr/bin/env python3
"""Writes the bus stops of each level prefab in content/prefabs/levels/: the kind and walkers of each
stop (PassengersTriggerHandler), the marker shown while a stop waits for the bus, and the level's
walkers under one level-wide "Passengers" group, so riders picked up at one stop are still there at
the later ones. The stops' kinds are the table below, in objective order; a pick stop brings new
walkers, who wait at its shelter; a stay stop takes the riders who are due a break, a drop stop
everyone still on board. The level's other data (definition, route, camera points) is read, never
changed. Run it again after changing the table or a stop's place.

What each kind does (which walk its walkers start) is the game's own stop kind table, read from
tools/stop_kinds.json; after changing the table in game/stops/stop_kind.h, regenerate that file
with `build/release/busway --dump-stop-kinds > tools/stop_kinds.json` before running this."""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
import scene_json  # noqa: E402
import stop_kinds  # noqa: E402

LEVELS = os.path.join(os.path.dirname(__file__), "..", "content", "prefabs", "levels")
R = scene_json.rounded

# Per level, the stops in objective order: ("pick", walkers), ("stay",), ("drop",) or ("fuel",).
STOPS = {
    "city_01.json": [("pick", 3), ("drop",)],
    "city_02.json": [("pick", 3), ("stay",), ("drop",)],
    "city_03.json": [("pick", 3), ("drop",), ("pick", 3)],
    "city_04.json": [("pick", 3), ("stay",), ("fuel",), ("drop",)],
    "city_05.json": [("pick", 2), ("stay",), ("pick", 3), ("drop",)],
    "city_06.json": [("pick", 3), ("stay",), ("fuel",), ("pick", 2), ("drop",)],
    "highway_01.json": [("pick", 3), ("stay",), ("drop",)],
    "highway_02.json": [("pick", 3), ("fuel",), ("drop",)],
    "highway_03.json": [("pick", 3), ("stay",), ("drop",)],
    "highway_04.json": [("pick", 3), ("fuel",), ("pick", 3), ("drop",)],
    "highway_05.json": [("pick", 3), ("stay",), ("pick", 2), ("drop",)],
    "highway_06.json": [("pick", 3), ("stay",), ("pick", 3), ("fuel",), ("drop",)],
    "offroad_01.json": [("pick", 3), ("drop",)],
    "offroad_02.json": [("pick", 3), ("stay",), ("drop",)],
    "offroad_03.json": [("pick", 3), ("fuel",), ("drop",)],
    "offroad_04.json": [("pick", 2), ("pick", 2), ("drop",)],
    "offroad_05.json": [("pick", 3), ("stay",), ("fuel",), ("drop",)],
    "offroad_06.json": [("pick", 3), ("stay",), ("pick", 2), ("fuel",), ("drop",)],
}
KINDS = stop_kinds.scene_names_by_short_name()
POINTS_PER_WALKER = 4  # every bus path has four points (tools/make_bus_models.py)
SEATS = 6

SKIN = [0.93, 0.76, 0.62, 1]
COATS = ([0.8, 0.25, 0.22, 1], [0.25, 0.45, 0.8, 1], [0.3, 0.6, 0.35, 1], [0.85, 0.7, 0.3, 1],
         [0.55, 0.35, 0.6, 1], [0.9, 0.5, 0.2, 1], [0.35, 0.65, 0.7, 1])
MARKER = [1, 0.85, 0.1, 0.35]


def child(obj, name):
    return next((c for c in obj.get("children", []) if c["name"] == name), None)


def yaw_of(obj):
    return float(obj.get("rotation", [0, 0, 0])[1])


def to_parent(obj, p):
    """A point in obj's frame to its parent's frame (positions and yaw only: stops stand upright)."""
    a = math.radians(yaw_of(obj))
    x, y, z = p
    ox, oy, oz = obj.get("position", [0, 0, 0])
    return (ox + x * math.cos(a) + z * math.sin(a), oy + y, oz - x * math.sin(a) + z * math.cos(a))


def part(name, pos, size, color, kind="Cube", unlit=False):
    c = {"type": "MeshRenderer", "mesh": kind, "color": color}
    if unlit:
        c["unlit"] = True
    return {"name": name, "position": R(pos, 3), "scale": R(size, 3), "components": [c]}


def walker_animator():
    return {"type": "Animator", "defaultState": "Idle", "parameters": [{"name": "Walk"}],
            "states": [{"name": "Idle", "clip": {"preset": "Idle", "target": "Body", "seconds": 0.3}},
                       {"name": "Walk", "clip": {"preset": "Walk", "target": "Body", "offset": [0, 0.06, 0],
                                                 "angle": 5, "seconds": 0.9}}],
            "transitions": [{"from": "Idle", "to": "Walk", "conditions": [{"parameter": "Walk", "value": True}]},
                            {"from": "Walk", "to": "Idle", "conditions": [{"parameter": "Walk", "value": False}]}]}


def walker(name, pos, yaw, colour, stay_level):
    ai = {"type": "SinglePassengerAI", "enabled": False, "Points": [None] * POINTS_PER_WALKER, "In_Bus": True,
          "isStayLevel": stay_level}
    body = {"name": "Body", "children": [
        part("Torso", (0, 0.9, 0), (0.55, 0.75, 0.42), colour, "Capsule"),
        part("Head", (0, 1.85, 0), (0.34, 0.38, 0.34), SKIN, "Sphere")]}
    return {"name": name, "position": R(pos, 2), "rotation": [0, R(yaw % 360, 1), 0],
            "components": [walker_animator(), ai], "children": [body]}


def plan(stops, kinds, filename):
    """The walkers and each stop's Passengers, from the table; fails on a chain that cannot be played."""
    if len(kinds) != len(stops):
        raise SystemExit("%s: %d stops but %d kinds in the table" % (filename, len(stops), len(kinds)))
    leg = {k["short"]: k["legHere"] for k in stop_kinds.kinds()}  # the walk each kind starts
    aboard, walkers, lists = [], [], []  # aboard: [name, due a break]
    for i, (stop, kind) in enumerate(zip(stops, kinds)):
        names = []
        if leg[kind[0]] == "In_Bus":
            # A break is due if a stay stop comes before the next drop.
            later = [leg[k[0]] for k in kinds[i + 1:] if leg[k[0]] in ("StayOut_Bus", "Out_Bus")]
            stay_level = bool(later) and later[0] == "StayOut_Bus"
            for k in range(kind[1]):
                name = "Passenger_%d_%d" % (i + 1, k + 1)
                walkers.append((stop, k, name, stay_level, len(walkers)))
                names.append(name)
                aboard.append([name, stay_level])
            if len(aboard) > SEATS:
                raise SystemExit("%s: %d riders after stop %d, the bus seats %d" % (filename, len(aboard), i + 1, SEATS))
        elif leg[kind[0]] == "StayOut_Bus":
            names = [a[0] for a in aboard if a[1]]
            for a in aboard:
                a[1] = False
        elif leg[kind[0]] == "Out_Bus":
            if any(a[1] for a in aboard):
                raise SystemExit("%s: stop %d drops riders still due their break" % (filename, i + 1))
            names = [a[0] for a in aboard]
            aboard = []
        if leg[kind[0]] != "none" and not names:
            raise SystemExit("%s: stop %d (%s) has nobody to walk" % (filename, i + 1, kind[0]))
        lists.append(names)
    return walkers, lists


def build(prefab, filename):
    route = child(prefab, "Route")
    stops_group = child(route, "Stops")
    stops = stops_group["children"]
    walkers, lists = plan(stops, STOPS[filename], filename)
    for stop, kind, names in zip(stops, STOPS[filename], lists):
        handler = {"type": "PassengersTriggerHandler", "currentPassengerPoint": KINDS[kind[0]],
                   "Passengers": ["@./Passengers/" + n for n in names]}
        stop["components"] = [c for c in stop.get("components", []) if c["type"] != "PassengersTriggerHandler"] + [
            handler]
        # Child 2 is shown while the stop waits for the bus: a marker over its box (the bay).
        box = next((c for c in stop.get("components", []) if c["type"] == "BoxCollider" and c.get("isTrigger")),
                   {"center": [0, 0, 0], "size": [3.4, 1, 12.5]})
        cx, _, cz = box.get("center", [0, 0, 0])
        sx, _, sz = box["size"]
        waiting = stop["children"][2]
        waiting.pop("scale", None)
        waiting["position"] = [0, 0, 0]
        waiting["children"] = [part("BayMarker", (cx, 0.09, cz), (sx - 0.4, 0.04, sz - 0.4), MARKER, unlit=True),
                               part("Beacon", (0, 4.5, 0), (0.6, 0.6, 0.6), MARKER[:3] + [0.8], "Sphere", unlit=True)]
    people = []
    for stop, k, name, stay_level, n in walkers:
        # They wait between the kerb and the shelter, facing the road.
        local = (3.9, 0, -1.8 + 1.2 * k)
        p = to_parent(route, to_parent(stops_group, to_parent(stop, local)))
        yaw = yaw_of(route) + yaw_of(stops_group) + yaw_of(stop) - 90
        people.append(walker(name, p, yaw, COATS[n % len(COATS)], stay_level))
    prefab["children"] = [c for c in prefab["children"] if c["name"] != "Passengers"] + [
        {"name": "Passengers", "children": people}]


def main():
    names = sys.argv[1:] or sorted(STOPS)
    for name in names:
        path = os.path.join(LEVELS, name)
        prefab = scene_json.load(path)
        build(prefab, name)
        scene_json.save(path, prefab)
        print("wrote %s" % os.path.normpath(path))


if __name__ == "__main__":
    main()
