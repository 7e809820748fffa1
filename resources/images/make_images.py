#!/usr/bin/python3
"""Draws the module's pictures: the ten progress-animation frames, the two
button strips and the two icon sizes, as 32-bit RGBA PNG files beside this
script. Only the standard library is used, so the pictures can be redrawn on
any machine; the build embeds the PNG files as they are committed.

    /usr/bin/python3 resources/images/make_images.py
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SUPERSAMPLE = 4  # samples per pixel side, for smooth edges


def write_png(path, width, height, pixels):
    """pixels: rows of (r, g, b, a) tuples with straight alpha."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)  # no filter
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def render(width, height, shade):
    """shade(x, y) -> (r, g, b, a) or None at a sample point; the samples of a
    pixel are averaged with alpha weighting (straight alpha out)."""
    rows = []
    n = SUPERSAMPLE
    for py in range(height):
        row = []
        for px in range(width):
            sr = sg = sb = sa = 0.0
            for j in range(n):
                for i in range(n):
                    c = shade(px + (i + 0.5) / n, py + (j + 0.5) / n)
                    if c is None:
                        continue
                    r, g, b, a = c
                    w = a / 255.0
                    sr += r * w
                    sg += g * w
                    sb += b * w
                    sa += w
            if sa == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append((round(sr / sa), round(sg / sa), round(sb / sa), round(255 * sa / (n * n))))
        rows.append(row)
    return rows


def gear(cx, cy, teeth, pitch, depth, hole, angle):
    """Inside test of a gear with trapezoid teeth turned by angle (radians)."""
    tip, root = pitch + depth / 2, pitch - depth / 2

    def inside(x, y):
        dx, dy = x - cx, y - cy
        d = math.hypot(dx, dy)
        if d > tip or d < hole:
            return False
        if d <= root:
            return True
        # Phase within one tooth period, 0 at a tooth's centre.
        t = ((math.atan2(dy, dx) - angle) / (2 * math.pi) * teeth) % 1.0
        t = min(t, 1.0 - t)  # 0..0.5
        # Tooth flanks narrow from 0.25 of the period at the root to 0.15 at the tip.
        half = 0.25 - 0.10 * (d - root) / (tip - root)
        return t <= half

    return inside


def frames():
    big_teeth, small_teeth = 12, 8
    big_pitch = 20.0
    small_pitch = big_pitch * small_teeth / big_teeth
    depth = 5.0
    big_c = (34.0, 28.0)
    small_c = (big_c[0] + big_pitch + small_pitch, 28.0)
    for k in range(10):
        a = 2 * math.pi * k / 10  # the large gear makes one turn over the ten frames
        # The small gear turns the other way, faster by the tooth ratio, with a
        # gap facing the large gear's tooth on the line of centres.
        b = math.pi + math.pi / small_teeth - a * big_teeth / small_teeth
        big = gear(*big_c, big_teeth, big_pitch, depth, 6.0, a)
        small = gear(*small_c, small_teeth, small_pitch, depth, 4.0, b)

        # One spoke hole on the large gear shows the turn; without it the
        # picture would repeat after half a turn.
        hole = (big_c[0] + 11.0 * math.cos(a), big_c[1] + 11.0 * math.sin(a))

        def shade(x, y):
            if big(x, y) and math.hypot(x - hole[0], y - hole[1]) > 3.0:
                return (224, 242, 240, 255)
            if small(x, y):
                return (255, 206, 96, 255)
            return None

        yield 130 + k, render(103, 56, shade)


def rounded_inside(x, y, left, top, right, bottom, radius):
    if x < left or x > right or y < top or y > bottom:
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return math.hypot(x - cx, y - cy) <= radius


def strip(top_colour, bottom_colour, border):
    cell_w, h = 170, 54
    looks = {
        0: 1.0,    # normal
        1: 1.25,   # hot: lighter
        3: None,   # disabled: grey
        4: 0.75,   # pressed: darker
    }

    def scale(c, f):
        return tuple(min(255, round(v * f)) for v in c)

    def shade(x, y):
        cell = int(x // cell_w)
        if cell == 2:
            return None  # the empty cell stays fully transparent
        lx = x - cell * cell_w
        if not rounded_inside(lx, y, 1, 1, cell_w - 1, h - 1, 8):
            return None
        f = looks[cell]
        t = y / h
        if f is None:
            body = (170, 176, 176)
            edge = (128, 132, 132)
            alpha = 200
        else:
            body = tuple(round(a + (b - a) * t) for a, b in zip(scale(top_colour, f), scale(bottom_colour, f)))
            edge = scale(border, f)
            alpha = 255
        on_edge = not rounded_inside(lx, y, 2, 2, cell_w - 2, h - 2, 7)
        return (*(edge if on_edge else body), alpha)

    return render(5 * cell_w, h, shade)


def icon(size):
    s = size / 32.0
    teeth = gear(16 * s, 16 * s, 8, 10.5 * s, 4 * s, 3.5 * s, math.pi / 8)

    def shade(x, y):
        if teeth(x, y):
            return (255, 255, 255, 255)
        if rounded_inside(x, y, 0.5 * s, 0.5 * s, 31.5 * s, 31.5 * s, 6 * s):
            return (20, 110, 130, 255)
        return None

    return render(size, size, shade)


def main():
    for rid, rows in frames():
        write_png(os.path.join(HERE, "frame%d.png" % rid), 103, 56, rows)
    write_png(os.path.join(HERE, "button140.png"), 850, 54, strip((46, 132, 160), (14, 80, 110), (8, 50, 70)))
    write_png(os.path.join(HERE, "button141.png"), 850, 54, strip((70, 170, 96), (26, 110, 52), (12, 70, 30)))
    for size in (16, 32):
        write_png(os.path.join(HERE, "icon128_%d.png" % size), size, size, icon(size))


if __name__ == "__main__":
    main()
