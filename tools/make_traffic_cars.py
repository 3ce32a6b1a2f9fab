#!/usr/bin/env python3
"""Writes the traffic's car templates in content/prefabs/traffic/ out of primitives: a body, a
cabin with glass, four wheels (untagged: only the player bus's wheels count at a stop) and lamps.
Each faces +Z with its wheels on y = 0, about 4.6 m long and 1.9 m wide, as the TrafficManager
settings in content/scenes/GamePlay.json assume."""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
import scene_json  # noqa: E402

OUT = os.path.join(os.path.dirname(__file__), "..", "content", "prefabs", "traffic")
R = scene_json.rounded

CARS = {
    # name: body colour, length, height of the body, cabin height, roof colour or None
    "car_red": ([0.78, 0.12, 0.1, 1], 4.4, 0.7, 0.6, None),
    "car_blue": ([0.15, 0.3, 0.7, 1], 4.5, 0.7, 0.6, None),
    "taxi": ([0.96, 0.78, 0.12, 1], 4.6, 0.7, 0.62, [0.95, 0.95, 0.9, 1]),
    "van_white": ([0.92, 0.93, 0.94, 1], 4.8, 1.3, 0.55, None),
}


def part(name, pos, size, colour, mesh="Cube", rotation=None, **extra):
    o = {"name": name, "position": R(pos, 3)}
    if rotation:
        o["rotation"] = rotation
    o["scale"] = R(size, 3)
    c = {"type": "MeshRenderer", "mesh": mesh, "color": colour}
    c.update(extra)
    o["components"] = [c]
    return o


def car(name, colour, length, body_h, cabin_h, roof):
    width, wheel_r, glass = 1.85, 0.34, [0.16, 0.2, 0.26, 1]
    base = wheel_r + 0.05
    parts = [part("Body", (0, base + body_h / 2, 0), (width, body_h, length), colour)]
    van = body_h > 1
    cabin_len = length * (0.8 if van else 0.5)
    cabin_z = -length * 0.05 if van else -length * 0.05
    cabin_y = base + body_h + cabin_h / 2
    parts.append(part("Cabin", (0, cabin_y, cabin_z), (width * 0.92, cabin_h, cabin_len), colour))
    parts.append(part("Windows", (0, cabin_y + 0.02, cabin_z), (width * 0.94, cabin_h * 0.7, cabin_len * 0.9), glass))
    if roof:
        parts.append(part("RoofSign", (0, base + body_h + cabin_h + 0.12, cabin_z), (0.6, 0.22, 0.25), roof,
                          unlit=True))
    for i, (x, z) in enumerate(((-1, 1), (1, 1), (-1, -1), (1, -1))):
        parts.append(part("Wheel_%d" % (i + 1), (x * (width / 2 - 0.12), wheel_r, z * length * 0.32),
                          (wheel_r * 2, 0.12, wheel_r * 2), [0.07, 0.07, 0.07, 1], "Cylinder", rotation=[0, 0, 90]))
    for x in (-1, 1):
        parts.append(part("HeadLight_%s" % ("L" if x < 0 else "R"), (x * width * 0.33, base + body_h * 0.6,
                          length / 2 + 0.01), (0.32, 0.14, 0.04), [1, 0.97, 0.85, 1], unlit=True))
        parts.append(part("TailLight_%s" % ("L" if x < 0 else "R"), (x * width * 0.36, base + body_h * 0.6,
                          -length / 2 - 0.01), (0.3, 0.14, 0.04), [0.85, 0.08, 0.06, 1], unlit=True))
    return {"name": name, "children": parts}


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, (colour, length, body_h, cabin_h, roof) in CARS.items():
        path = os.path.join(OUT, name + ".json")
        scene_json.save(path, car("Car_" + name, colour, length, body_h, cabin_h, roof))
        print("wrote", os.path.normpath(path))


if __name__ == "__main__":
    main()
