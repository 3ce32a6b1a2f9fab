#!/usr/bin/env python3
"""Gives each bus template in content/prefabs/buses/ its look out of primitives, its physics rig and
the rig the game drives, all from the same measurements: the body's renderer, an "Exterior" group
(windows, windscreen, lamps, doors that swing, wipers, a luggage hatch, bumpers, arches) and a tyre
and hub under each wheel; a Rigidbody, a chassis box collider the size of the body, a WheelCollider
on each wheel and the driving tuning of its VehicleController; and the rig of BusHandler: the
cockpit "Interior" with its lamps and displays, six seated passengers, the walking paths around the
front door, the conductor, the stop camera and the driving camera's cockpit and wheel-view points.
Everything else in the template (names, tags, other
components, the wheel and body transforms) is left as it is. Run it again after changing a look, a
tuning or the rig."""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
import scene_json  # noqa: E402

BUSES = os.path.join(os.path.dirname(__file__), "..", "content", "prefabs", "buses")

GLASS = [0.12, 0.17, 0.24, 1]
DARK = [0.07, 0.07, 0.08, 1]
RUBBER = [0.06, 0.06, 0.06, 1]
HUB = [0.72, 0.72, 0.75, 1]
HEADLAMP = [1, 0.96, 0.78, 1]
TAILLAMP = [0.85, 0.08, 0.06, 1]
SIGN = [1, 0.65, 0.1, 1]
TYRE_RADIUS = 0.5
TYRE_WIDTH = 0.32
DOOR_WIDTH = 1.15
FLOOR = 0.4  # the cabin floor above the ground, unless a bus rides higher ("floor")
SKIN = [0.93, 0.76, 0.62, 1]
COATS = ([0.8, 0.25, 0.22, 1], [0.25, 0.45, 0.8, 1], [0.3, 0.6, 0.35, 1], [0.85, 0.7, 0.3, 1],
         [0.55, 0.35, 0.6, 1], [0.4, 0.4, 0.42, 1])
UNIFORM = [0.12, 0.2, 0.4, 1]

# Per bus: colours and the bands of windows (bottom and top heights above the ground); optionally the
# cabin floor, the tyres (radius, width) and the trail kit of an off-road bus.
LOOKS = {
    "city_bus.json": {
        "body": [0.13, 0.42, 0.82, 1], "stripe": [0.96, 0.96, 0.96, 1], "roof": [0.93, 0.93, 0.95, 1],
        "windows": [(1.75, 2.95)], "doors": [0.41, -0.02], "stripe_at": 1.35,
    },
    "coach_bus.json": {
        "body": [0.95, 0.95, 0.93, 1], "stripe": [0.85, 0.22, 0.12, 1], "roof": [0.85, 0.85, 0.86, 1],
        "windows": [(2.15, 3.45)], "doors": [0.42], "stripe_at": 1.6, "hatches": True,
    },
    "double_decker.json": {
        "body": [0.78, 0.09, 0.08, 1], "stripe": [0.95, 0.85, 0.45, 1], "roof": [0.72, 0.08, 0.07, 1],
        "windows": [(1.45, 2.45), (3.05, 4.25)], "doors": [0.4], "stripe_at": 2.75,
    },
    # Rides high on big tyres: a roof rack with a spare wheel, a bull bar, a snorkel and mud skirts.
    "offroad_bus.json": {
        "body": [0.74, 0.64, 0.4, 1], "stripe": [0.22, 0.36, 0.2, 1], "roof": [0.3, 0.31, 0.28, 1],
        "windows": [(2.1, 3.2)], "doors": [0.395], "stripe_at": 1.75, "floor": 0.75, "tyre": (0.6, 0.42),
        "trail": True,
    },
}


# Per bus: mass (kg), centre of mass above the ground (a real bus's sits low: batteries, engine,
# axles) and the driving tuning; "tuning" overrides the shared TUNING, "awd" drives all four wheels,
# "suspension" is the rest length. Measured by tests/engine/vehicle/vehicle_driving_test.cpp: a city
# bus reaches 50 km/h in 8-10 s on the flat, stops from 50 in 25-35 m, and stays upright in a
# normal turn at 40 km/h.
PHYSICS = {
    "city_bus.json": {"mass": 12000, "com_y": 1.0, "engineForce": 21000, "brakeForce": 40000},
    "coach_bus.json": {"mass": 14000, "com_y": 1.1, "engineForce": 25500, "brakeForce": 46000},
    "double_decker.json": {"mass": 13000, "com_y": 1.1, "engineForce": 22000, "brakeForce": 43000},
    # All-wheel drive, grippy tyres, soft long-travel springs, strong brakes, a low top speed.
    "offroad_bus.json": {"mass": 11000, "com_y": 1.2, "engineForce": 23000, "brakeForce": 46000, "awd": True,
                         "suspension": 0.35,
                         "tuning": {"maxSteerAngle": 38, "suspensionStiffness": 24, "suspensionDamping": 4.5,
                                    "suspensionTravel": 0.4, "frictionSlip": 2.2, "rollInfluence": 0.2}},
}
TUNING = {
    "handbrakeForce": 30000, "reverseSpeed": 12, "maxSteerAngle": 35, "steerFalloffSpeed": 25, "steerSpeed": 2.5,
    "rollingResistance": 0.012, "airDrag": 3.5, "suspensionStiffness": 30, "suspensionCompression": 4,
    "suspensionDamping": 5, "suspensionTravel": 0.3, "frictionSlip": 1.6, "rollInfluence": 0.3,
}
SUSPENSION = 0.3  # rest length of each wheel's suspension, metres, unless a bus has its own


def mesh(kind, color, unlit=False):
    c = {"type": "MeshRenderer", "mesh": kind, "color": color}
    if unlit:
        c["unlit"] = True
    return c


def part(name, pos, size, color, kind="Cube", rotation=None, unlit=False):
    o = {"name": name, "position": scene_json.rounded(pos, 3)}
    if rotation:
        o["rotation"] = rotation
    o["scale"] = scene_json.rounded(size, 3)
    o["components"] = [mesh(kind, color, unlit)]
    return o


def exterior(body, wheels, look):
    (_, cy, _), (sx, sy, sz) = body["position"], body["scale"]
    hw, hl = sx / 2, sz / 2
    bottom, top = cy - sy / 2, cy + sy / 2
    parts = []
    # Window bands poke through both sides of the body.
    back, front = -hl + 0.45, hl - 0.35
    for i, (lo, hi) in enumerate(look["windows"]):
        parts.append(part("Windows_%d" % (i + 1), (0, (lo + hi) / 2, (back + front) / 2),
                          (sx + 0.04, hi - lo, front - back), GLASS))
        # Pillars in the body's colour split the band into panes.
        panes = max(2, round((front - back) / 2.1))
        for k in range(1, panes):
            z = back + (front - back) * k / panes
            parts.append(part("Pillar_%d_%d" % (i + 1, k), (0, (lo + hi) / 2, z), (sx + 0.07, hi - lo, 0.14),
                              look["body"]))
    lo, hi = look["windows"][0]
    screen_top = look["windows"][-1][1] if len(look["windows"]) > 1 else hi + 0.1
    parts.append(part("Windscreen", (0, (lo - 0.25 + screen_top) / 2, hl + 0.02),
                      (sx - 0.2, screen_top - lo + 0.25, 0.06), GLASS))
    for i, (blo, bhi) in enumerate(look["windows"]):
        parts.append(part("RearWindow" + ("_%d" % (i + 1) if i else ""), (0, (blo + bhi) / 2 + 0.1, -hl - 0.02),
                          (sx - 0.5, (bhi - blo) * 0.7, 0.06), GLASS))
    parts.append(part("Grille", (0, bottom + 1.0, -hl - 0.02), (sx - 1.0, 0.5, 0.05), DARK))
    parts.append(part("Plate", (0, bottom + 0.58, -hl - 0.04), (0.55, 0.15, 0.03), [0.95, 0.85, 0.2, 1]))
    parts.append(part("Stripe", (0, look["stripe_at"], 0), (sx + 0.03, 0.22, sz - 0.1), look["stripe"]))
    parts.append(part("Roof", (0, top + 0.12, -0.3), (sx - 0.4, 0.24, sz * 0.45), look["roof"]))
    parts.append(part("Sign", (0, top - 0.28, hl + 0.04), (sx * 0.62, 0.3, 0.05), SIGN, unlit=True))
    parts.append(part("FrontBumper", (0, bottom + 0.18, hl + 0.06), (sx + 0.04, 0.36, 0.14), DARK))
    parts.append(part("RearBumper", (0, bottom + 0.18, -hl - 0.06), (sx + 0.04, 0.36, 0.14), DARK))
    for side, x in (("L", -1), ("R", 1)):
        parts.append(part("HeadLight_" + side, (x * (hw - 0.35), bottom + 0.62, hl + 0.04), (0.45, 0.22, 0.05),
                          HEADLAMP, unlit=True))
        parts.append(part("TailLight_" + side, (x * (hw - 0.25), bottom + 0.85, -hl - 0.04), (0.25, 0.5, 0.05),
                          TAILLAMP, unlit=True))
        parts.append(part("Mirror_" + side, (x * (hw + 0.22), lo + 0.35, hl - 0.25), (0.08, 0.45, 0.25), DARK))
    # Doors on the kerb side (+X), placed as a share of the length from the middle, hinged at their
    # front edge so they swing in and leave the doorway open to see.
    for i, f in enumerate(look["doors"]):
        h = hi - bottom - 0.15
        leaf = part("Leaf", (0, 0, -DOOR_WIDTH / 2), (0.05, h, DOOR_WIDTH), GLASS)
        parts.append({"name": "Door_%d" % (i + 1),
                      "position": scene_json.rounded((hw + 0.04, (bottom + 0.15 + hi) / 2, f * sz + DOOR_WIDTH / 2), 3),
                      "components": [door_animator()], "children": [leaf]})
    # The luggage hatch on the kerb side between the axles, hinged along its top edge.
    hatch_top = bottom + 1.2
    panel = part("Panel", (0, -0.45, 0), (0.05, 0.9, 2.2), [0.8, 0.8, 0.8, 1])
    parts.append({"name": "Baggage", "position": scene_json.rounded((hw + 0.04, hatch_top, -1.0), 3),
                  "components": [hatch_animator()], "children": [panel]})
    # Two wipers at the foot of the windscreen, lying along it at rest.
    for k, x in enumerate((1.05, 0.05)):
        blade = part("Blade", (-0.5, 0.03, 0), (1.0, 0.05, 0.03), DARK)
        parts.append({"name": "Wiper_%d" % (k + 1), "position": scene_json.rounded((x, lo - 0.15, hl + 0.07), 3),
                      "components": [wiper_animator()], "children": [blade]})
    # Dark arches over each axle show on both sides and frame the tyres.
    radius = look.get("tyre", (TYRE_RADIUS, TYRE_WIDTH))[0]
    for axle in sorted({w["position"][2] for w in wheels}, reverse=True):
        parts.append(part("Arch_%s" % ("F" if axle > 0 else "R"), (0, bottom + 0.35, axle),
                          (sx + 0.02, 0.9, 2 * radius + 0.35), DARK))
    if look.get("trail"):
        parts += trail_kit(body, wheels, look)
    return {"name": "Exterior", "children": parts}


STEEL = [0.26, 0.27, 0.28, 1]
MUD = [0.36, 0.27, 0.17, 1]
AMBER = [1, 0.7, 0.15, 1]


def trail_kit(body, wheels, look):
    """What makes an off-road bus read as one from any side: rack and spare on the roof, a bull
    bar, a snorkel on the driver's side, mud skirts and a lamp bar."""
    (_, cy, _), (sx, sy, sz) = body["position"], body["scale"]
    hw, hl = sx / 2, sz / 2
    bottom, top = cy - sy / 2, cy + sy / 2
    radius, width = look["tyre"]
    kit = []
    # The rack: two rails on feet, cross bars, a crate and the spare wheel lying flat.
    rack_y = top + 0.32
    for side, x in (("L", -1), ("R", 1)):
        kit.append(part("RackRail_" + side, (x * (hw - 0.2), rack_y, -0.4), (0.08, 0.08, sz * 0.7), STEEL))
        for k, z in enumerate((-sz * 0.33, 0, sz * 0.25)):
            kit.append(part("RackFoot_%s%d" % (side, k + 1), (x * (hw - 0.2), top + 0.14, z - 0.4),
                            (0.08, 0.3, 0.08), STEEL))
    for k in range(5):
        z = -0.4 - sz * 0.35 + sz * 0.7 * k / 4
        kit.append(part("RackBar_%d" % (k + 1), (0, rack_y, z), (sx - 0.4, 0.06, 0.06), STEEL))
    kit.append(part("RackCrate", (0.35, rack_y + 0.3, -sz * 0.22), (1.1, 0.55, 1.6), [0.42, 0.36, 0.22, 1]))
    kit.append(part("RackSpare", (-0.3, rack_y + 0.14, sz * 0.12), (2 * radius, width / 2, 2 * radius), RUBBER,
                    "Cylinder"))
    kit.append(part("RackSpareHub", (-0.3, rack_y + 0.25, sz * 0.12), (0.6, 0.02, 0.6), HUB, "Cylinder"))
    # A lamp bar over the windscreen, lit amber.
    kit.append(part("LampBar", (0, top + 0.1, hl - 0.3), (sx - 0.6, 0.14, 0.2), STEEL))
    for k in range(4):
        kit.append(part("Lamp_%d" % (k + 1), (-0.75 + 0.5 * k, top + 0.1, hl - 0.18), (0.3, 0.12, 0.04), AMBER,
                        unlit=True))
    # The bull bar: two uprights and two rails ahead of the bumper.
    for side, x in (("L", -1), ("R", 1)):
        kit.append(part("BullBarPost_" + side, (x * (hw - 0.45), bottom + 0.45, hl + 0.22), (0.1, 0.9, 0.1), STEEL))
    for k, y in enumerate((bottom + 0.3, bottom + 0.82)):
        kit.append(part("BullBarRail_%d" % (k + 1), (0, y, hl + 0.22), (sx - 0.6, 0.09, 0.09), STEEL))
    # The snorkel up the driver's (left) front corner to above the roof line.
    kit.append(part("Snorkel", (-hw - 0.09, (bottom + 1.0 + top) / 2, hl - 0.45), (0.16, top - bottom - 1.0, 0.16),
                    DARK))
    kit.append(part("SnorkelHead", (-hw - 0.09, top + 0.05, hl - 0.35), (0.2, 0.2, 0.36), DARK))
    # Mud skirts along both sides and mud flaps behind each wheel.
    kit.append(part("MudSkirt", (0, bottom + 0.14, 0), (sx + 0.03, 0.28, sz - 0.2), MUD))
    for w in wheels:
        x, _, z = w["position"]
        kit.append(part("MudFlap_" + w.get("tag", w["name"]), (x, bottom - 0.05, z - radius - 0.12),
                        (0.5, 0.45, 0.04), RUBBER))
    return kit


# ---------------------------------------------------------------------------------------------
# Animators: bool parameters and clips the gameplay manager and the walkers drive by name.

def transitions_on(param_states):
    return [{"to": to, "conditions": [{"parameter": p, "value": True}]} for p, to in param_states]


def door_animator():
    return {"type": "Animator", "defaultState": "Closed",
            "parameters": [{"name": "OpenDoor"}, {"name": "CloseDoor"}],
            "states": [{"name": "Closed"},
                       {"name": "Open", "clip": {"preset": "DoorSwing", "angle": 80, "seconds": 1}},
                       {"name": "Close", "clip": {"preset": "DoorSwing", "angle": 0, "seconds": 1}}],
            "transitions": transitions_on([("OpenDoor", "Open"), ("CloseDoor", "Close")])}


def hatch_animator():
    def turn(to):
        return {"tracks": [{"property": "Rotation", "fromCurrent": True,
                            "keys": [{"time": 0, "value": [0, 0, 0]}, {"time": 1, "value": [0, 0, to]}]}]}
    return {"type": "Animator", "defaultState": "Closed",
            "parameters": [{"name": "BaggageOpen"}, {"name": "BaggageClose"}],
            "states": [{"name": "Closed"}, {"name": "Open", "clip": turn(70)}, {"name": "Close", "clip": turn(0)}],
            "transitions": transitions_on([("BaggageOpen", "Open"), ("BaggageClose", "Close")])}


def wiper_animator():
    # "Off" writes nothing, so the reset to rest by code stays.
    return {"type": "Animator", "defaultState": "Off", "parameters": [{"name": "WipperOn"}],
            "states": [{"name": "Off"}, {"name": "On", "clip": {"preset": "WiperSweep", "angle": -80, "seconds": 1.2}}],
            "transitions": [{"from": "Off", "to": "On", "conditions": [{"parameter": "WipperOn", "value": True}]},
                            {"from": "On", "to": "Off", "conditions": [{"parameter": "WipperOn", "value": False}]}]}


def conductor_animator():
    # Played by name (no transitions): "Walk" to the door, "Idle" there, "Sitting" on his seat.
    return {"type": "Animator", "defaultState": "Sitting",
            "states": [{"name": "Sitting", "clip": {"preset": "Sit", "target": "Body", "offset": [0, -0.35, 0.1],
                                                    "angle": -8, "seconds": 0.4}},
                       {"name": "Walk", "clip": {"preset": "Walk", "target": "Body", "offset": [0, 0.05, 0],
                                                 "angle": 4, "seconds": 0.9}},
                       {"name": "Idle", "clip": {"preset": "Idle", "target": "Body", "seconds": 0.3}}]}


def person(colour, seated=False):
    """A body and head on a child "Body", so clips can bob and lean it while the object walks."""
    y = 0.55 if seated else 0.9
    return {"name": "Body", "children": [
        part("Torso", (0, y, 0), (0.55, 0.62 if seated else 0.75, 0.42), colour, "Capsule"),
        part("Head", (0, y + (0.78 if seated else 0.95), 0), (0.34, 0.38, 0.34), SKIN, "Sphere")]}


# ---------------------------------------------------------------------------------------------
# The rig: what BusHandler names.

def points(name, pts):
    return {"name": name, "children": [{"name": "P%d" % (i + 1), "position": scene_json.rounded(p, 2)}
                                       for i, p in enumerate(pts)]}


def handler_rig(body, wheels, look):
    (_, cy, _), (sx, sy, sz) = body["position"], body["scale"]
    hw, hl = sx / 2, sz / 2
    lo = look["windows"][0][0]
    floor = look.get("floor", FLOOR)
    door_z = look["doors"][0] * sz  # the front door's middle: everyone uses it
    kerb, step, inside, aisle = hw + 1.4, hw + 0.35, hw - 0.55, 0.0
    tread = floor / 2  # the door step, halfway up
    # Four points on every path, so a walker's four Points take each path whole.
    paths = [
        points("In_Points", [(kerb, 0, door_z), (step, tread, door_z), (inside, floor, door_z),
                             (aisle, floor, door_z - 1.6)]),
        points("Out_Points", [(inside, floor, door_z), (step, tread, door_z), (kerb, 0, door_z),
                              (hw + 7, 0, door_z + 3)]),
        points("StayOut_Points", [(inside, floor, door_z), (step, tread, door_z), (kerb, 0, door_z),
                                  (hw + 3.5, 0, door_z - 3.5)]),
        points("StayIn_Points", [(hw + 3.5, 0, door_z - 3.5), (kerb, 0, door_z), (step, tread, door_z),
                                 (inside, floor, door_z)]),
        points("Conductor_Points", [(0.2, floor, door_z - 0.8), (hw - 0.6, floor, door_z - 0.1)]),
    ]
    seat = {"name": "Conductor_Pos", "position": scene_json.rounded((0.55, floor, door_z - 1.3), 2),
            "rotation": [0, 90, 0]}
    conductor = {"name": "Conductor", "position": seat["position"], "rotation": seat["rotation"],
                 "components": [conductor_animator(), {"type": "ConductorAI", "enabled": False,
                                                       "Points": [None, None]}],
                 "children": [person(UNIFORM)]}
    seats = []
    rows = [door_z - 2.6 - 1.3 * k for k in range(3)]
    for k in range(6):
        x = -0.6 if k % 2 == 0 else 0.6
        seats.append({"name": "Seat_%d" % (k + 1), "active": False,
                      "position": scene_json.rounded((x, floor + 0.1, rows[k // 2]), 2),
                      "children": [person(COATS[k], seated=True)]})
    camera = {"name": "PassengerCamera", "active": False,
              "components": [{"type": "Camera", "fieldOfView": 55, "nearClipPlane": 0.3, "farClipPlane": 700,
                              "depth": 1},
                             # Its glide from the bus to the stop view goes round the hull, not through it.
                             {"type": "CameraClearance"}]}
    # The cockpit, shown instead of the exterior in the cockpit view, laid out for the driver's eye
    # (CockpitCam_Pos, below; 55 degrees of view): the wheel low in the view, the binnacle with its
    # two dials, the bus display and the tell-tales just above it, all inside the bottom third.
    eye_y, eye_z = lo + 0.55, hl - 2.1
    dash_y, dash_z = lo - 0.2, hl - 0.55
    bin_z = eye_z + 1.17  # the binnacle's face, 1.17 m ahead of the eye
    dx = -0.6  # the driver's line
    dial_y = eye_y - 0.3

    def dial(name, x, colour):
        # A pivot whose local Z looks at the driver: the needle turns about it.
        return {"name": name, "position": scene_json.rounded((x, dial_y, bin_z - 0.01), 3), "rotation": [0, 180, 0],
                "children": [
                    part("Face", (0, 0, 0), (0.15, 0.004, 0.15), [0.9, 0.9, 0.86, 1], "Cylinder", [90, 0, 0],
                         unlit=True),
                    {"name": "Needle", "position": [0, 0, 0.006], "children": [
                        part("Pointer", (0, 0.03, 0), (0.008, 0.065, 0.004), colour, unlit=True)]},
                    part("Hub", (0, 0, 0.008), (0.016, 0.004, 0.016), DARK, "Cylinder", [90, 0, 0])]}

    lamps = []
    for k, (name, colour) in enumerate((("LeftIndicator_Icon", [0.2, 1, 0.3, 1]), ("RightIndicator_Icon", [0.2, 1, 0.3, 1]),
                                        ("Hazard_Icon", [1, 0.3, 0.2, 1]), ("Cruise_Icon", [0.3, 0.7, 1, 1]),
                                        ("HandBreak_Icon", [1, 0.2, 0.2, 1]), ("HeadLight_Icon", [0.3, 1, 0.4, 1]),
                                        ("HeadLightHigh_Icon", [0.3, 0.5, 1, 1]))):
        lamp = {"name": name, "position": scene_json.rounded((dx - 0.165 + 0.055 * k, eye_y - 0.2, bin_z - 0.012), 3),
                "rotation": [0, 180, 0],
                "components": [{"type": "SpriteRenderer", "color": colour[:3] + [0.5], "size": [0.04, 0.04]}]}
        if name in ("LeftIndicator_Icon", "RightIndicator_Icon", "HeadLightHigh_Icon"):
            lamp["active"] = False
        lamps.append(lamp)
    # The steering wheel: a pivot on the column, tilted 30 degrees back at the driver, turned by
    # CockpitInstruments; the spokes show how far it is turned.
    wheel = {"name": "SteeringWheel", "position": scene_json.rounded((dx, eye_y - 0.42, eye_z + 0.8), 3),
             "rotation": [-30, 0, 0], "children": [
                 part("Rim", (0, 0, 0), (0.44, 0.012, 0.44), DARK, "Cylinder"),
                 part("Centre", (0, 0.008, 0), (0.36, 0.008, 0.36), [0.32, 0.33, 0.36, 1], "Cylinder"),
                 part("SpokeAcross", (0, 0.016, 0), (0.38, 0.012, 0.05), DARK),
                 part("SpokeDown", (0, 0.016, 0.095), (0.05, 0.012, 0.19), DARK),
                 part("Mark", (0, 0.018, -0.19), (0.04, 0.012, 0.035), [0.95, 0.75, 0.2, 1], unlit=True),
                 part("Hub", (0, 0.02, 0), (0.1, 0.02, 0.1), [0.2, 0.2, 0.22, 1], "Cylinder")]}
    interior = {"name": "Interior", "active": False, "components": [
        {"type": "CockpitInstruments", "SteeringWheel": "@./Interior/SteeringWheel",
         "SpeedNeedle": "@./Interior/SpeedDial/Needle", "FuelNeedle": "@./Interior/FuelDial/Needle"}], "children": [
        part("Floor", (0, floor - 0.03, 0), (sx - 0.1, 0.06, sz - 0.1), [0.3, 0.3, 0.32, 1]),
        part("Dashboard", (-0.2, dash_y, dash_z), (sx - 0.3, 0.35, 0.6), [0.15, 0.15, 0.17, 1]),
        part("Binnacle", (dx, eye_y - 0.31, bin_z + 0.04), (0.82, 0.27, 0.08), [0.1, 0.1, 0.11, 1]),
        part("Column", (dx, eye_y - 0.5, eye_z + 0.95), (0.07, 0.35, 0.07), DARK, "Cube", [-30, 0, 0]),
        wheel,
        dial("SpeedDial", dx - 0.3, [0.95, 0.25, 0.1, 1]),
        dial("FuelDial", dx + 0.3, [0.95, 0.55, 0.1, 1]),
        # The bus display: speed and radio channel in green and amber on black.
        part("Display", (dx, dial_y, bin_z - 0.005), (0.38, 0.15, 0.01), [0.02, 0.03, 0.03, 1], unlit=True),
        part("DriverSeat", (dx, floor + 0.5, dash_z - 1.5), (0.6, 1.0, 0.6), [0.2, 0.22, 0.3, 1]),
        part("FrameTop", (0, lo + 1.3, hl - 0.05), (sx, 0.15, 0.1), look["body"]),
        part("PillarL", (-hw + 0.05, lo + 0.6, hl - 0.05), (0.12, 1.4, 0.1), look["body"]),
        part("PillarR", (hw - 0.05, lo + 0.6, hl - 0.05), (0.12, 1.4, 0.1), look["body"]),
        {"name": "Speed_Text", "position": scene_json.rounded((dx, dial_y + 0.035, bin_z - 0.012), 3),
         "components": [{"type": "TextMesh", "text": "0", "color": [0.4, 1, 0.5, 1],
                                                  "characterSize": 0.045}]},
        {"name": "RadioChannel_Text", "position": scene_json.rounded((dx, dial_y - 0.035, bin_z - 0.012), 3),
         "components": [{"type": "TextMesh", "text": "Radio", "color": [1, 0.8, 0.3, 1],
                                                  "characterSize": 0.04}]},
        {"name": "Lamps", "children": lamps}]}
    ext = "@./Exterior/"
    handler = {"type": "BusHandler",
               "BusDoors": [ext + "Door_%d" % (i + 1) for i in range(len(look["doors"]))],
               "BusWippers": [ext + "Wiper_1", ext + "Wiper_2"],
               "BusBaggage": ext + "Baggage",
               "Bus_Exterior": "@./Exterior",
               "Bus_Interior": "@./Interior",
               "Passengers_InBus": ["@./Seats/Seat_%d" % (k + 1) for k in range(6)]}
    for name in ("LeftIndicator_Icon", "RightIndicator_Icon", "Hazard_Icon", "Cruise_Icon", "HandBreak_Icon",
                 "HeadLight_Icon", "HeadLightHigh_Icon"):
        handler[name] = "@./Interior/Lamps/%s:SpriteRenderer" % name
    handler["Speed_Text"] = "@./Interior/Speed_Text:TextMesh"
    handler["RadioChannel_Text"] = "@./Interior/RadioChannel_Text:TextMesh"
    for p in paths:
        handler[p["name"]] = ["@./Paths/%s/%s" % (p["name"], c["name"]) for c in p["children"]]
    handler["Conductor_Pos"] = "@./Paths/Conductor_Pos"
    handler["Conductor_AI"] = "@./Conductor"
    handler["PassengerCamera"] = "@./PassengerCamera"
    # The driving camera's cockpit view sits at the driver's eye behind the windscreen, its wheel view
    # beside the front wheel on the kerb side, from each bus's own measurements.
    front_axle = max(w["position"][2] for w in wheels)
    views = [{"name": "CockpitCam_Pos", "position": scene_json.rounded((-0.6, lo + 0.55, hl - 2.1), 2)},
             {"name": "WheelCam_Pos", "position": scene_json.rounded((hw + 0.65, 0.9, front_axle - 2.2), 2)}]
    handler["CockpitCam_Pos"] = "@./Views/CockpitCam_Pos"
    handler["WheelCam_Pos"] = "@./Views/WheelCam_Pos"
    children = [interior, {"name": "Seats", "children": seats}, {"name": "Paths", "children": paths + [seat]},
                conductor, camera, {"name": "Views", "children": views}]
    return handler, children


RIG = ("Interior", "Seats", "Paths", "Conductor", "PassengerCamera", "Views")



def tyre(wheel, hw, radius, width):
    # Wheels sit inside the body's width; the tyre sticks out a little so it reads from the side.
    x = wheel["position"][0]
    out = (hw + 0.1) - abs(x) - width / 2
    sign = 1 if x > 0 else -1
    d = radius * 2
    return [
        part("Tyre", (sign * out, 0, 0), (d, width / 2, d), RUBBER, "Cylinder", [0, 0, 90]),
        part("Hub", (sign * (out + width / 2), 0, 0), (radius * 1.1, 0.02, radius * 1.1), HUB, "Cylinder",
             [0, 0, 90]),
    ]


def rig(prefab, body, wheels, phys, radius):
    """The physics of the bus from its measurements, replacing what an earlier run wrote."""
    comps = [c for c in prefab.get("components", []) if c["type"] not in ("Rigidbody", "BoxCollider")]
    controller = next((c for c in comps if c["type"] == "VehicleController"), None)
    if controller is None:
        controller = {"type": "VehicleController"}
        comps.insert(0, controller)
    # The bus's own settings stay; the tuning is written afresh (a renamed setting leaves nothing behind).
    kept = {k: v for k, v in controller.items() if k in ("type", "maximumSpeed", "fuelTank", "engineRunning")}
    controller.clear()
    controller.update(kept)
    for k in ("engineForce", "brakeForce"):
        controller[k] = phys[k]
    controller.update(TUNING)
    controller.update(phys.get("tuning", {}))
    rb = {"type": "Rigidbody", "mass": phys["mass"], "drag": 0, "angularDrag": 0.3, "interpolation": "Interpolate",
          "centerOfMass": [0, phys["com_y"], 0]}
    chassis = {"type": "BoxCollider", "center": body["position"], "size": body["scale"]}
    at = comps.index(controller) + 1
    prefab["components"] = comps[:at] + [rb, chassis] + comps[at:]
    for w in wheels:
        front = w.get("tag") in ("FL", "FR")
        w["components"] = [c for c in w.get("components", []) if c["type"] != "WheelCollider"] + [
            {"type": "WheelCollider", "radius": radius, "suspensionDistance": phys.get("suspension", SUSPENSION),
             "steer": front, "drive": phys.get("awd", False) or not front}]


def build(prefab, look, phys):
    children = prefab["children"]
    body = next(c for c in children if c["name"] == "Body")
    wheels = [c for c in children if c["name"].startswith("Wheel_")]
    body["components"] = [c for c in body.get("components", []) if c["type"] != "MeshRenderer"] + [
        mesh("Cube", look["body"])]
    radius, width = look.get("tyre", (TYRE_RADIUS, TYRE_WIDTH))
    for w in wheels:
        kept = [c for c in w.get("children", []) if c["name"] not in ("Tyre", "Hub")]
        w["children"] = kept + tyre(w, body["scale"][0] / 2, radius, width)
    handler, parts = handler_rig(body, wheels, look)
    prefab["children"] = [c for c in children if c["name"] not in ("Exterior",) + RIG] + [
        exterior(body, wheels, look)] + parts
    prefab["components"] = [c for c in prefab.get("components", []) if c["type"] != "BusHandler"] + [handler]
    rig(prefab, body, wheels, phys, radius)


def main():
    for name, look in LOOKS.items():
        path = os.path.join(BUSES, name)
        prefab = scene_json.load(path)
        build(prefab, look, PHYSICS[name])
        scene_json.save(path, prefab)
        print("wrote", os.path.normpath(path))


if __name__ == "__main__":
    main()
