#!/usr/bin/env python3
"""Writes the traffic's vehicle templates in content/prefabs/traffic/ out of primitives: saloons,
hatchbacks, a taxi, vans and a pickup, in a few colours, one file each, facing +Z with their wheels
on y = 0. Every one is a kinematic Rigidbody with one solid box collider the size of its body, its
bottom clear of the road (so resting on the road costs no contacts); its wheels are looks only: no
WheelCollider and no tags (only the player bus's wheels, tagged "FL", "FR", "RL", "RR", count at a
stop). The traffic package moves them along their lanes; content/scenes/GamePlay.json lists them.
Run it again after changing a look."""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
import scene_json  # noqa: E402

OUT = os.path.join(os.path.dirname(__file__), "..", "content", "prefabs", "traffic")
R = scene_json.rounded

GLASS = [0.13, 0.18, 0.25, 1]
DARK = [0.08, 0.08, 0.09, 1]
RUBBER = [0.06, 0.06, 0.06, 1]
HUB = [0.7, 0.7, 0.73, 1]
HEADLAMP = [1, 0.96, 0.8, 1]
TAILLAMP = [0.85, 0.08, 0.06, 1]
CLEARANCE = 0.3  # the body's box starts this high above the road


def part(name, pos, size, color, kind="Cube", rotation=None, unlit=False):
    o = {"name": name, "position": R(pos, 3)}
    if rotation:
        o["rotation"] = rotation
    o["scale"] = R(size, 3)
    c = {"type": "MeshRenderer", "mesh": kind, "color": R(color, 3)}
    if unlit:
        c["unlit"] = True
    o["components"] = [c]
    return o


def wheels(track, base, radius):
    out = []
    for side, x in (("L", -track / 2), ("R", track / 2)):
        for end, z in (("F", base / 2), ("R", -base / 2)):
            out.append(part("Tyre_%s%s" % (end, side), (x, radius, z), (radius * 2, 0.11, radius * 2), RUBBER, "Cylinder",
                            [0, 0, 90]))
            hx = x + (0.115 if x > 0 else -0.115)
            out.append(part("Hub_%s%s" % (end, side), (hx, radius, z), (radius * 1.1, 0.01, radius * 1.1), HUB, "Cylinder",
                            [0, 0, 90]))
    return out


def lamps(width, length, y, rear_y=None):
    hz = length / 2
    out = []
    for k, x in enumerate((-width * 0.32, width * 0.32)):
        side = "L" if k == 0 else "R"
        out.append(part("HeadLamp_" + side, (x, y, hz + 0.01), (0.34, 0.14, 0.04), HEADLAMP, unlit=True))
        out.append(part("TailLamp_" + side, (x, rear_y or y, -hz - 0.01), (0.3, 0.14, 0.04), TAILLAMP, unlit=True))
    return out


def bumpers(width, length):
    return [part("Bumper_F", (0, 0.45, length / 2), (width + 0.04, 0.2, 0.12), DARK),
            part("Bumper_R", (0, 0.45, -length / 2), (width + 0.04, 0.2, 0.12), DARK)]


def car(name, colour, length, width, height, cabin_len, cabin_z, taxi=False):
    """A saloon or hatchback: a body, a glass cabin with a roof, wheels and lamps."""
    belt = 0.95
    parts = [part("Body", (0, (CLEARANCE + belt) / 2, 0), (width, belt - CLEARANCE, length), colour),
             part("Bonnet", (0, belt + 0.02, cabin_z + cabin_len / 2 + (length / 2 - cabin_z - cabin_len / 2) / 2),
                  (width - 0.04, 0.05, length / 2 - cabin_z - cabin_len / 2), colour),
             part("Cabin", (0, (belt + height) / 2 - 0.03, cabin_z), (width - 0.16, height - belt - 0.06, cabin_len), GLASS),
             part("Roof", (0, height - 0.03, cabin_z), (width - 0.2, 0.06, cabin_len - 0.3), colour),
             part("Pillar", (0, (belt + height) / 2, cabin_z), (width - 0.14, height - belt - 0.1, 0.16), colour)]
    if taxi:
        parts.append(part("TaxiSign", (0, height + 0.1, cabin_z), (0.7, 0.16, 0.28), [1, 0.95, 0.7, 1], unlit=True))
    parts += wheels(width - 0.22, length * 0.6, 0.32) + lamps(width, length, 0.78) + bumpers(width, length)
    return model(name, length, width, height, parts)


def van(name, colour, length, width, height):
    """A box van: a tall body, a windscreen and side windows at the front."""
    cab = 1.3
    parts = [part("Body", (0, (CLEARANCE + height) / 2, -0.1), (width, height - CLEARANCE, length - 0.2), colour),
             part("Nose", (0, (CLEARANCE + 1.05) / 2, length / 2 - 0.15), (width - 0.02, 1.05 - CLEARANCE, 0.3), colour),
             part("Windscreen", (0, 1.55, length / 2 - 0.19), (width - 0.2, 0.8, 0.04), GLASS),
             part("SideWindows", (0, 1.6, length / 2 - 0.2 - cab / 2), (width + 0.02, 0.62, cab - 0.35), GLASS),
             part("Stripe", (0, 1.05, -0.3), (width + 0.02, 0.14, length - 1.2), DARK)]
    parts += wheels(width - 0.25, length * 0.62, 0.35) + lamps(width, length, 0.85, 0.9) + bumpers(width, length)
    return model(name, length, width, height, parts)


def pickup(name, colour, length, width, height):
    """A cab with a glass band and an open bed behind it."""
    cab_len, cab_z = 1.9, 0.55
    bed_len = length / 2 + cab_z - cab_len / 2
    parts = [part("Body", (0, (CLEARANCE + 0.95) / 2, 0), (width, 0.95 - CLEARANCE, length), colour),
             part("Cab", (0, (0.95 + height) / 2, cab_z), (width - 0.1, height - 0.95, cab_len), colour),
             part("Glass", (0, (0.95 + height) / 2 + 0.05, cab_z), (width - 0.06, (height - 0.95) * 0.55, cab_len - 0.3), GLASS),
             part("BedFloor", (0, 0.97, cab_z - cab_len / 2 - bed_len / 2), (width - 0.2, 0.04, bed_len - 0.1), DARK)]
    for k, x in enumerate((-(width / 2 - 0.05), width / 2 - 0.05)):
        parts.append(part("BedSide_%d" % (k + 1), (x, 1.15, cab_z - cab_len / 2 - bed_len / 2), (0.1, 0.4, bed_len), colour))
    parts.append(part("Tailgate", (0, 1.15, -length / 2 + 0.05), (width, 0.4, 0.1), colour))
    parts += wheels(width - 0.2, length * 0.62, 0.38) + lamps(width, length, 0.8) + bumpers(width, length)
    return model(name, length, width, height, parts)


def model(name, length, width, height, parts):
    return {"name": name,
            "components": [{"type": "Rigidbody", "mass": 1500, "useGravity": False, "isKinematic": True},
                           {"type": "BoxCollider", "center": R([0, (CLEARANCE + height) / 2, 0], 3),
                            "size": R([width, height - CLEARANCE, length], 3)}],
            "children": parts}


MODELS = {
    # file: the model
    "car_red": lambda: car("Car_Red", [0.72, 0.1, 0.1, 1], 4.5, 1.8, 1.45, 2.3, -0.25),
    "car_silver": lambda: car("Car_Silver", [0.7, 0.72, 0.75, 1], 4.5, 1.8, 1.45, 2.3, -0.25),
    "car_blue": lambda: car("Car_Blue", [0.12, 0.22, 0.5, 1], 4.5, 1.8, 1.45, 2.3, -0.25),
    "hatchback_green": lambda: car("Hatchback_Green", [0.2, 0.5, 0.3, 1], 3.9, 1.75, 1.5, 2.2, -0.45),
    "hatchback_white": lambda: car("Hatchback_White", [0.92, 0.92, 0.9, 1], 3.9, 1.75, 1.5, 2.2, -0.45),
    "taxi": lambda: car("Taxi", [0.98, 0.78, 0.1, 1], 4.6, 1.8, 1.47, 2.3, -0.25, taxi=True),
    "van_white": lambda: van("Van_White", [0.93, 0.93, 0.92, 1], 5.2, 2.0, 2.25),
    "van_grey": lambda: van("Van_Grey", [0.42, 0.46, 0.52, 1], 5.2, 2.0, 2.25),
    "pickup_orange": lambda: pickup("Pickup_Orange", [0.85, 0.42, 0.12, 1], 5.1, 1.9, 1.8),
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, make in MODELS.items():
        path = os.path.join(OUT, name + ".json")
        scene_json.save(path, make())
        print("wrote", os.path.normpath(path))


if __name__ == "__main__":
    main()
