#!/usr/bin/env python3
"""Gives each bus template in content/prefabs/buses/ its look out of primitives: the body's
renderer, an "Exterior" group (windows, windscreen, lamps, doors, bumpers, arches) and a tyre and
hub under each wheel; and its physics rig from the same measurements: a Rigidbody, a chassis box
collider the size of the body, a WheelCollider on each wheel and the driving tuning of its
VehicleController. Everything else in the template (names, tags, other components, the wheel and
body transforms) is left as it is. Run it again after changing a look or a tuning."""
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

# Per bus: colours and the bands of windows (bottom and top heights above the ground).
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
}


# Per bus: mass (kg), centre of mass above the ground (a real bus's sits low: batteries, engine,
# axles) and the driving tuning. Measured by tests/engine/vehicle/vehicle_driving_test.cpp: a city
# bus reaches 50 km/h in 8-10 s on the flat, stops from 50 in 25-35 m, and stays upright in a
# normal turn at 40 km/h.
PHYSICS = {
    "city_bus.json": {"mass": 12000, "com_y": 1.0, "engineForce": 21000, "brakeForce": 40000},
    "coach_bus.json": {"mass": 14000, "com_y": 1.1, "engineForce": 25500, "brakeForce": 46000},
    "double_decker.json": {"mass": 13000, "com_y": 1.1, "engineForce": 22000, "brakeForce": 43000},
}
TUNING = {
    "handbrakeForce": 30000, "reverseSpeed": 12, "maxSteerAngle": 35, "steerFalloffSpeed": 25, "steerSpeed": 2.5,
    "rollingResistance": 0.012, "airDrag": 3.5, "suspensionStiffness": 30, "suspensionCompression": 4,
    "suspensionDamping": 5, "suspensionTravel": 0.3, "frictionSlip": 1.6, "rollInfluence": 0.3,
}
SUSPENSION = 0.3  # rest length of each wheel's suspension, metres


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
    # Doors on the kerb side (+X), placed as a share of the length from the middle.
    for i, f in enumerate(look["doors"]):
        parts.append(part("Door_%d" % (i + 1), (hw + 0.02, (bottom + 0.15 + hi) / 2, f * sz),
                          (0.05, hi - bottom - 0.15, 1.15), GLASS))
    if look.get("hatches"):
        for i, z in enumerate((-2.2, 0.6)):
            parts.append(part("Hatch_%d" % (i + 1), (0, bottom + 0.75, z), (sx + 0.03, 0.9, 2.2),
                              [0.8, 0.8, 0.8, 1]))
    # Dark arches over each axle show on both sides and frame the tyres.
    for axle in sorted({w["position"][2] for w in wheels}, reverse=True):
        parts.append(part("Arch_%s" % ("F" if axle > 0 else "R"), (0, bottom + 0.35, axle),
                          (sx + 0.02, 0.9, 1.35), DARK))
    return {"name": "Exterior", "children": parts}


def tyre(wheel, hw):
    # Wheels sit inside the body's width; the tyre sticks out a little so it reads from the side.
    x = wheel["position"][0]
    out = (hw + 0.1) - abs(x) - TYRE_WIDTH / 2
    sign = 1 if x > 0 else -1
    d = TYRE_RADIUS * 2
    return [
        part("Tyre", (sign * out, 0, 0), (d, TYRE_WIDTH / 2, d), RUBBER, "Cylinder", [0, 0, 90]),
        part("Hub", (sign * (out + TYRE_WIDTH / 2), 0, 0), (0.55, 0.02, 0.55), HUB, "Cylinder", [0, 0, 90]),
    ]


def rig(prefab, body, wheels, phys):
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
    rb = {"type": "Rigidbody", "mass": phys["mass"], "drag": 0, "angularDrag": 0.3, "interpolation": "Interpolate",
          "centerOfMass": [0, phys["com_y"], 0]}
    chassis = {"type": "BoxCollider", "center": body["position"], "size": body["scale"]}
    at = comps.index(controller) + 1
    prefab["components"] = comps[:at] + [rb, chassis] + comps[at:]
    for w in wheels:
        front = w.get("tag") in ("FL", "FR")
        w["components"] = [c for c in w.get("components", []) if c["type"] != "WheelCollider"] + [
            {"type": "WheelCollider", "radius": TYRE_RADIUS, "suspensionDistance": SUSPENSION, "steer": front,
             "drive": not front}]


def build(prefab, look, phys):
    children = prefab["children"]
    body = next(c for c in children if c["name"] == "Body")
    wheels = [c for c in children if c["name"].startswith("Wheel_")]
    body["components"] = [c for c in body.get("components", []) if c["type"] != "MeshRenderer"] + [
        mesh("Cube", look["body"])]
    for w in wheels:
        kept = [c for c in w.get("children", []) if c["name"] not in ("Tyre", "Hub")]
        w["children"] = kept + tyre(w, body["scale"][0] / 2)
    prefab["children"] = [c for c in children if c["name"] != "Exterior"] + [exterior(body, wheels, look)]
    rig(prefab, body, wheels, phys)


def main():
    for name, look in LOOKS.items():
        path = os.path.join(BUSES, name)
        prefab = scene_json.load(path)
        build(prefab, look, PHYSICS[name])
        scene_json.save(path, prefab)
        print("wrote", os.path.normpath(path))


if __name__ == "__main__":
    main()
