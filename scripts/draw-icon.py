#!/usr/bin/env python3
"""Draws the Settings row's icon of the pane: a speech bubble with a reply arrow on a rounded
green square, as 29x29 and 58x58 (@2x) PNG files.

Usage: draw-icon.py [DIR]   (default: pane/resources; writes Ombrix2Icon.png, Ombrix2Icon@2x.png)
The bytes depend only on this script, so the committed icons can be drawn again and compared."""
import math
import os
import struct
import sys
import zlib

NAME = "Ombrix2Icon"
SAMPLES = 4  # per pixel and axis, for smooth edges


def inside_rounded_square(x, y, radius):
    """Whether (x, y) in the unit square lies inside it with corners of `radius`."""
    cx = min(max(x, radius), 1 - radius)
    cy = min(max(y, radius), 1 - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def inside_bubble(x, y):
    """The speech bubble: an ellipse with a tail to the lower left."""
    ellipse = ((x - 0.5) / 0.36) ** 2 + ((y - 0.45) / 0.27) ** 2 <= 1
    # The tail: a triangle from the ellipse's lower left edge down to the corner.
    ax, ay, bx, by, cx, cy = 0.24, 0.55, 0.40, 0.68, 0.18, 0.80
    d1 = (x - bx) * (ay - by) - (ax - bx) * (y - by)
    d2 = (x - cx) * (by - cy) - (bx - cx) * (y - cy)
    d3 = (x - ax) * (cy - ay) - (cx - ax) * (y - ay)
    tail = (d1 < 0) == (d2 < 0) == (d3 < 0)
    return ellipse or tail


def inside_arrow(x, y):
    """A reply arrow inside the bubble: a curved shaft and a head pointing left."""
    r = math.hypot(x - 0.56, y - 0.53)
    shaft = 0.13 <= r <= 0.19 and y <= 0.53 and x >= 0.50
    head = 0.30 <= x <= 0.52 and abs(y - 0.37) <= (x - 0.30) * 0.55
    stem = 0.46 <= x <= 0.57 and 0.34 <= y <= 0.40
    return shaft or head or stem


def colour(x, y):
    """RGBA of one sample point of the unit square (y grows downwards)."""
    if not inside_rounded_square(x, y, 0.22):
        return (0, 0, 0, 0)
    if inside_bubble(x, y):
        if inside_arrow(x, y):
            return (40, 160, 70, 255)
        return (255, 255, 255, 255)
    # Green, lighter at the top.
    t = y
    return (int(110 - 60 * t), int(220 - 60 * t), int(110 - 60 * t), 255)


def draw(size):
    rows = []
    for py in range(size):
        row = bytearray([0])  # filter: none
        for px in range(size):
            total = [0, 0, 0, 0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = colour((px + (sx + 0.5) / SAMPLES) / size, (py + (sy + 0.5) / SAMPLES) / size)
                    a = c[3]
                    for i in range(3):
                        total[i] += c[i] * a
                    total[3] += a
            n = SAMPLES * SAMPLES
            alpha = total[3] / n
            if total[3]:
                row += bytes(round(total[i] / total[3]) for i in range(3))
            else:
                row += bytes(3)
            row.append(round(alpha))
        rows.append(bytes(row))
    return png(size, size, b"".join(rows))


def png(width, height, raw):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    if len(sys.argv) > 1 and sys.argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "pane", "resources")
    for size, suffix in ((29, ""), (58, "@2x")):
        with open(os.path.join(out, f"{NAME}{suffix}.png"), "wb") as f:
            f.write(draw(size))


if __name__ == "__main__":
    main()
