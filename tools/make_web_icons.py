#!/usr/bin/env python3
"""Draws the web app's home-screen icons: a brown mound with a shovel stuck in it on a
sky-blue rounded square. Pure python3 (zlib for the PNG), so the icons can be redrawn on any
machine without an image library:

    python3 tools/make_web_icons.py            # writes web/icons/
    python3 tools/make_web_icons.py OUT_DIR    # writes them into OUT_DIR instead

icon-192.png and icon-512.png are the rounded square with transparent corners (purpose "any").
icon-maskable-512.png fills the whole square and shrinks the mark into the middle 80 %, the
circle a launcher's round or squircle mask always keeps (purpose "maskable").
"""
import math
import os
import struct
import sys
import zlib

SKY_TOP = (120, 196, 244)
SKY_BOTTOM = (66, 150, 222)
MOUND = (139, 90, 43)
MOUND_DARK = (104, 64, 28)
GRASS = (92, 170, 64)
BLADE = (196, 204, 214)
BLADE_EDGE = (120, 128, 140)
HANDLE = (236, 178, 64)
HANDLE_DARK = (176, 122, 34)

# (file name, side in pixels, maskable)
ICONS = (("icon-192.png", 192, False), ("icon-512.png", 512, False),
         ("icon-maskable-512.png", 512, True))
SUPERSAMPLE = 4  # samples per axis per pixel, for smooth edges


def rounded_square(u, v, radius):
    """True when (u, v) in [0,1]^2 lies inside a square with rounded corners."""
    cx = min(max(u, radius), 1 - radius)
    cy = min(max(v, radius), 1 - radius)
    return (u - cx) ** 2 + (v - cy) ** 2 <= radius * radius


def segment_distance(px, py, ax, ay, bx, by):
    """Distance from point p to the segment a-b, and the position t along it (0..1)."""
    dx, dy = bx - ax, by - ay
    t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)
    t = min(max(t, 0.0), 1.0)
    qx, qy = ax + t * dx, ay + t * dy
    return math.hypot(px - qx, py - qy), t


# Shovel geometry in unit coordinates (v grows downwards). The shaft leans to the right; the
# blade is buried in the mound's top.
SHAFT_TOP = (0.70, 0.16)
SHAFT_BOTTOM = (0.52, 0.50)
SHAFT_WIDTH = 0.040
GRIP_HALF = 0.085  # half length of the T grip across the shaft's top
BLADE_CENTRE = (0.505, 0.545)
BLADE_HALF_W = 0.085
BLADE_HALF_H = 0.10


def shaft_axis():
    ax, ay = SHAFT_TOP
    bx, by = SHAFT_BOTTOM
    length = math.hypot(bx - ax, by - ay)
    return (bx - ax) / length, (by - ay) / length


MASKABLE_SCALE = 0.80  # the mark's share of a maskable icon's side


def colour_at(u, v, maskable=False):
    """Colour of the icon at (u, v), or None outside the rounded square (transparent)."""
    if maskable:
        # Full bleed: draw the same picture, shrunk about the centre; the sky and the ground
        # strip simply continue to the edges.
        u = (u - 0.5) / MASKABLE_SCALE + 0.5
        v = (v - 0.5) / MASKABLE_SCALE + 0.5
        v_sky = min(max(v, 0.0), 1.0)
    elif not rounded_square(u, v, 0.18):
        return None
    else:
        v_sky = v
    # Sky: vertical gradient.
    c = tuple(int(SKY_TOP[i] + (SKY_BOTTOM[i] - SKY_TOP[i]) * v_sky) for i in range(3))

    # Mound: a half ellipse on the ground line, a grass cap, a darker band below.
    mound_cx, mound_base, mound_rx, mound_ry = 0.5, 0.86, 0.40, 0.36
    e = ((u - mound_cx) / mound_rx) ** 2 + ((v - mound_base) / mound_ry) ** 2
    in_mound = e <= 1.0 and v <= mound_base
    if in_mound:
        c = MOUND
        if e > 0.80:
            c = GRASS if v < 0.62 else MOUND_DARK
        # A few darker stones in the earth.
        for sx, sy, sr in ((0.34, 0.74, 0.035), (0.62, 0.79, 0.03), (0.46, 0.82, 0.025)):
            if (u - sx) ** 2 + (v - sy) ** 2 <= sr * sr:
                c = MOUND_DARK
    if v > mound_base:
        c = MOUND_DARK  # ground strip under the mound

    # Shovel blade: a rounded shield shape pointing down into the mound, leaning with the shaft.
    ux, uy = shaft_axis()
    rx, ry = u - BLADE_CENTRE[0], v - BLADE_CENTRE[1]
    along = rx * ux + ry * uy  # along the shaft, towards the blade's tip
    across = -rx * uy + ry * ux
    half_w = BLADE_HALF_W * (1.0 - max(0.0, along / BLADE_HALF_H) ** 2 * 0.55)
    if -BLADE_HALF_H <= along <= BLADE_HALF_H and abs(across) <= half_w:
        edge = abs(across) > half_w - 0.014 or along < -BLADE_HALF_H + 0.014
        c = BLADE_EDGE if edge else BLADE
        if in_mound and along > 0.02:
            c = MOUND_DARK  # the buried part shows as a dark slot in the earth

    # Shaft and T grip.
    d, _ = segment_distance(u, v, *SHAFT_TOP, *SHAFT_BOTTOM)
    if d <= SHAFT_WIDTH / 2:
        c = HANDLE if d <= SHAFT_WIDTH / 2 - 0.010 else HANDLE_DARK
    gx, gy = -uy * GRIP_HALF, ux * GRIP_HALF
    d, _ = segment_distance(u, v, SHAFT_TOP[0] - gx, SHAFT_TOP[1] - gy,
                            SHAFT_TOP[0] + gx, SHAFT_TOP[1] + gy)
    if d <= SHAFT_WIDTH * 0.6:
        c = HANDLE if d <= SHAFT_WIDTH * 0.6 - 0.010 else HANDLE_DARK
    return c


def render(size, maskable=False):
    """RGBA rows of a size x size icon, supersampled."""
    rows = []
    n = SUPERSAMPLE
    for y in range(size):
        row = bytearray()
        for x in range(size):
            acc = [0, 0, 0]
            covered = 0
            for sy in range(n):
                for sx in range(n):
                    col = colour_at((x + (sx + 0.5) / n) / size, (y + (sy + 0.5) / n) / size,
                                    maskable)
                    if col is not None:
                        covered += 1
                        for i in range(3):
                            acc[i] += col[i]
            if covered:
                row += bytes(round(a / covered) for a in acc)
                row.append(round(255 * covered / (n * n)))
            else:
                row += b"\0\0\0\0"
        rows.append(bytes(row))
    return rows


def png_bytes(size, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = b"".join(b"\0" + row for row in rows)  # filter type 0 on every row
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "web", "icons")
    os.makedirs(out_dir, exist_ok=True)
    for name, size, maskable in ICONS:
        path = os.path.join(out_dir, name)
        data = png_bytes(size, render(size, maskable))
        with open(path, "wb") as f:
            f.write(data)
        print(f"{os.path.normpath(path)}: {size}x{size}, {len(data)} bytes")


if __name__ == "__main__":
    main()
