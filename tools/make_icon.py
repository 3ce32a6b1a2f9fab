#!/usr/bin/env python3
"""Writes the game's 256x256 icon (content/sprites/icon.png): a yellow bus on a blue tile, drawn by
code with 4x4 supersampling so its edges are smooth. The window uses it and installs copy it to
share/icons/hicolor/256x256/apps/busway.png. Also writes the failure panel's out-of-fuel sign
(content/sprites/ui/reason_fuel.png, 96x96), a fuel pump in the style of the clock sign."""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from png import write_png  # noqa: E402

SPRITES = os.path.join(os.path.dirname(__file__), "..", "content", "sprites")
SIZE = 256
SAMPLES = 4


def in_round_rect(x, y, x0, y0, x1, y1, r):
    if x < x0 or x > x1 or y < y0 or y > y1:
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def in_circle(x, y, cx, cy, r):
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


WINDOWS = [(40, 84, 72, 124), (80, 84, 112, 124), (120, 84, 152, 124), (160, 84, 188, 124)]
DOOR = (196, 84, 222, 162)  # at the front, ahead of the front wheel
WHEELS = [(72, 178), (166, 178)]


def sample(x, y):
    """The colour at one point (y down), or None outside the tile; later shapes paint over earlier."""
    if not in_round_rect(x, y, 8, 8, 248, 248, 44):
        return None
    t = (y - 8) / 240
    colour = (int(78 - 40 * t), int(166 - 70 * t), int(232 - 60 * t))  # sky
    if y > 186:
        colour = (52, 56, 64)  # road
        if 214 < y < 222 and int(x) % 48 < 26:
            colour = (236, 236, 228)  # lane marks
    if in_round_rect(x, y, 26, 66, 232, 190, 20):
        colour = (250, 196, 36)  # body
        if y > 150:
            colour = (232, 124, 28)  # skirt stripe
        if 68 < y < 76 and 40 < x < 218:
            colour = (255, 222, 110)  # roof highlight
    for x0, y0, x1, y1 in WINDOWS + [DOOR]:
        if in_round_rect(x, y, x0, y0, x1, y1, 5):
            shade = (y - y0) / (y1 - y0)
            colour = (int(70 - 30 * shade), int(120 - 50 * shade), int(170 - 50 * shade))  # glass, sky at the top
    if DOOR[0] + 11 < x < DOOR[0] + 15 and DOOR[1] < y < DOOR[3]:
        colour = (232, 124, 28)  # the door's split
    if in_circle(x, y, 224, 172, 5):
        colour = (255, 250, 200)  # headlight
    for cx, cy in WHEELS:
        if in_circle(x, y, cx, cy, 24):
            colour = (28, 28, 34)  # tyre
        if in_circle(x, y, cx, cy, 10):
            colour = (184, 186, 196)  # hub
    return colour


SIGN_INK = (58, 42, 0)  # the clock sign's outline and hands
SIGN_FILL = (242, 194, 48)


def sample_fuel(x, y):
    """The out-of-fuel sign: a yellow disc with a dark rim and a fuel pump with its hose."""
    if not in_circle(x, y, 48, 48, 44):
        return None
    if not in_circle(x, y, 48, 48, 40):
        return SIGN_INK
    ink = (in_round_rect(x, y, 28, 24, 54, 72, 4)          # the pump
           or in_round_rect(x, y, 24, 68, 58, 76, 2)       # its foot
           or in_round_rect(x, y, 54, 30, 64, 35, 2)       # hose out of the top
           or in_round_rect(x, y, 60, 30, 65, 62, 2.5)     # hose down the side
           or in_round_rect(x, y, 62, 22, 70, 34, 2))      # nozzle
    if in_round_rect(x, y, 33, 30, 49, 44, 2):
        ink = False  # the pump's dial window
    return SIGN_INK if ink else SIGN_FILL


def pixel(px, py, sample):
    r = g = b = a = 0
    n = SAMPLES * SAMPLES
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            c = sample(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES)
            if c is not None:
                r, g, b, a = r + c[0], g + c[1], b + c[2], a + 1
    if a == 0:
        return (0, 0, 0, 0)
    # Colour averaged over the covered samples (straight alpha); coverage is the alpha.
    return (r // a, g // a, b // a, a * 255 // n)


def main():
    for name, size, shape in (("icon.png", SIZE, sample), (os.path.join("ui", "reason_fuel.png"), 96, sample_fuel)):
        path = os.path.join(SPRITES, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        write_png(path, size, size, lambda x, y, shape=shape: pixel(x, y, shape))
        print("wrote", os.path.normpath(path))


if __name__ == "__main__":
    main()
