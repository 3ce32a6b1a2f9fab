#!/usr/bin/env python3
"""Writes the small tiling textures the level scenery uses (content/textures/*.png), drawn by code
so they need no image editor: a window grid for building facades."""
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(__file__), "..", "content", "textures")


def png(path, width, height, pixel):
    """An RGBA PNG whose pixel (x, y) (y down) is pixel(x, y) -> (r, g, b, a) in 0..255."""
    rows = b"".join(b"\0" + bytes(c for x in range(width) for c in pixel(x, y)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(data)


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
    png(path, 32, 32, windows)
    print("wrote", os.path.normpath(path))


if __name__ == "__main__":
    main()
