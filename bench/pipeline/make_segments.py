#!/usr/bin/python3
"""Writes a drawing of short line segments for the end-to-end benchmark.

  make_segments.py grid K OUT.dxf        K x K unit squares, every unit edge
                                         its own LINE (2 K (K + 1) lines)
  make_segments.py random N OUT.dxf [SEED]
                                         N segments of length 4 at random
                                         places and directions in a square of
                                         side sqrt(N): the density stays the
                                         same at every N (about ten crossings
                                         per segment)

Run with /usr/bin/python3 (Debian's ezdxf)."""
import math
import random
import sys

import ezdxf


def grid(k):
    for i in range(k + 1):
        for j in range(k):
            yield (j, i), (j + 1, i)
            yield (i, j), (i, j + 1)


def random_segments(n, seed):
    rng = random.Random(seed)
    side = math.sqrt(n)
    for _ in range(n):
        cx, cy = rng.uniform(0, side), rng.uniform(0, side)
        t = rng.uniform(0, 2 * math.pi)
        dx, dy = 2 * math.cos(t), 2 * math.sin(t)
        yield (cx - dx, cy - dy), (cx + dx, cy + dy)


def main(argv):
    if len(argv) not in (4, 5) or argv[1] not in ("grid", "random"):
        sys.exit(__doc__)
    kind, count, out = argv[1], int(argv[2]), argv[3]
    seed = int(argv[4]) if len(argv) == 5 else 11
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    segments = grid(count) if kind == "grid" else random_segments(count, seed)
    for a, b in segments:
        msp.add_line(a, b)
    doc.saveas(out)


if __name__ == "__main__":
    main(sys.argv)
