#!/usr/bin/env python3
"""Draws the interface's small icons into resources/icons/ (32 x 32 RGBA PNG).

The glyphs are white on a transparent ground, so the skin tints them with its
theme colours; the icons the player loads inverted (eye, wave) are drawn
black. Run it again after changing a drawing; the PNGs are committed.

Usage: scripts/make-icons.py [OUT_DIR]
"""
import math
import os
import struct
import sys
import zlib

SIZE = 32
SAMPLES = 4  # per axis, for the edges' coverage


def png(path, pixels):
    raw = b"".join(b"\x00" + bytes(row) for row in pixels)

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    head = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    with open(path + ".tmp", "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    os.replace(path + ".tmp", path)


def segment(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy or 1)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def inside_polygon(px, py, pts):
    inside = False
    j = len(pts) - 1
    for i in range(len(pts)):
        xi, yi = pts[i]
        xj, yj = pts[j]
        if (yi > py) != (yj > py) and px < (xj - xi) * (py - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def rounded_box(px, py, x0, y0, x1, y1, r):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - r, (y1 - y0) / 2 - r
    qx, qy = abs(px - cx) - hx, abs(py - cy) - hy
    return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - r


def line(w, *pts):
    return lambda x, y: min(segment(x, y, *pts[i], *pts[i + 1]) for i in range(len(pts) - 1)) <= w / 2


def pin(x, y):
    head = math.hypot(x - 16, y - 9.5) <= 6.0
    body = inside_polygon(x, y, [(11, 13), (21, 13), (23.5, 20), (8.5, 20)])
    needle = segment(x, y, 16, 20, 16, 29.5) <= 1.1
    return head or body or needle


def copy(x, y):
    back = abs(rounded_box(x, y, 5, 4, 20, 20, 3)) <= 1.1
    front_d = rounded_box(x, y, 12, 12, 27, 28, 3)
    return abs(front_d) <= 1.1 or (back and front_d > 1.1)


def eye(x, y):
    d = 9.5
    lens = max(math.hypot(x - 16, y - 16 - d), math.hypot(x - 16, y - 16 + d)) - 16.5
    return abs(lens) <= 1.2 or math.hypot(x - 16, y - 16) <= 4.2


def sound(x, y):
    box = 4.5 <= x <= 10 and 12 <= y <= 20
    cone = inside_polygon(x, y, [(10, 12), (17, 6), (17, 26), (10, 20)])
    a = math.atan2(y - 16, x - 17.5)
    r = math.hypot(x - 17.5, y - 16)
    arcs = abs(a) <= 0.8 and (abs(r - 5.5) <= 1.1 or abs(r - 10.0) <= 1.1)
    return box or cone or arcs


def wave(x, y):
    for cx, h in ((6, 8), (11, 16), (16, 24), (21, 14), (26, 7)):
        if segment(x, y, cx, 16 - h / 2, cx, 16 + h / 2) <= 1.6:
            return True
    return False


ICONS = {"pinn": (pin, 255), "copy": (copy, 255), "eye": (eye, 0), "Sound": (sound, 255), "wave": (wave, 0)}


def draw(shape, ink):
    rows = []
    for j in range(SIZE):
        row = []
        for i in range(SIZE):
            hits = 0
            for sj in range(SAMPLES):
                for si in range(SAMPLES):
                    hits += shape(i + (si + 0.5) / SAMPLES, j + (sj + 0.5) / SAMPLES)
            row += [ink, ink, ink, round(255 * hits / (SAMPLES * SAMPLES))]
        rows.append(row)
    return rows


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "resources", "icons")
    os.makedirs(out, exist_ok=True)
    for name, (shape, ink) in ICONS.items():
        png(os.path.join(out, name + ".png"), draw(shape, ink))


if __name__ == "__main__":
    main()
