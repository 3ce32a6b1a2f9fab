#!/usr/bin/env python3
"""Writes the small tiling textures the level scenery uses (content/textures/*.png), drawn by code
so they need no image editor: a window grid for building facades."""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from png import write_png  # noqa: E402

OUT = os.path.join(os.path.dirname(__file__), "..", "content", "textures")


def windows(x, y):
    # One storey and one bay per tile: a frame round a pane that is lighter at the top (sky in it).
    size = 32
    frame = x < 3 or x >= size - 3 or y < 5 or y >= size - 2
    if frame:
        return (200, 200, 204, 255)
    t = (y - 5) / (size - 7)
    return (int(70 + 40 * (1 - t)), int(86 + 44 * (1 - t)), int(110 + 50 * (1 - t)), 255)


def main():
    os.makedirs(OUT, exist_ok=True)
    path = os.path.join(OUT, "windows.png")
    write_png(path, 32, 32, windows)
    print("wrote", os.path.normpath(path))


if __name__ == "__main__":
    main()
