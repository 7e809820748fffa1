"""Reads a drawing with ezdxf and prints, one line per curve, what collecting
every model-space entity must give: the source handle, the curve type and its
key points (world coordinates, rounded), sorted. Polylines are exploded,
block references expanded to every level, array inserts, points and texts
left out, external references walked entity by entity when uniformly scaled."""
import sys

import ezdxf
from ezdxf.math import Vec3

KEPT = ("LINE", "ARC", "CIRCLE", "ELLIPSE", "SPLINE")


def num(v):
    r = round(v, 6)
    return "0.000000" if r == 0 else "%.6f" % r


def pt(p):
    return " ".join(num(c) for c in (p.x, p.y, p.z))


def pair(a, b):
    return " ".join(sorted([pt(a), pt(b)]))


def describe(e):
    t = e.dxftype()
    if t == "LINE":
        return "LINE " + pair(Vec3(e.dxf.start), Vec3(e.dxf.end))
    if t == "CIRCLE":
        return "CIRCLE %s %s" % (pt(e.ocs().to_wcs(e.dxf.center)), num(e.dxf.radius))
    if t == "ARC":
        # start_point and end_point are world points already.
        return "ARC %s %s %s" % (pt(e.ocs().to_wcs(e.dxf.center)), num(e.dxf.radius),
                                 pair(Vec3(e.start_point), Vec3(e.end_point)))
    if t == "ELLIPSE":
        major = Vec3(e.dxf.major_axis).magnitude
        return "ELLIPSE %s %s %s %s" % (pt(Vec3(e.dxf.center)), num(major), num(major * e.dxf.ratio),
                                        pair(e.start_point, e.end_point))
    if t == "SPLINE":
        cps = list(e.control_points)
        return "SPLINE " + pair(Vec3(cps[0]), Vec3(cps[-1]))
    return None


def is_array(e):
    return e.dxf.get("column_count", 1) > 1 or e.dxf.get("row_count", 1) > 1


def expand(e):
    """The kept curves of one entity, in its own coordinates."""
    t = e.dxftype()
    if e.dxf.get("invisible", 0):
        return
    if t == "INSERT":
        if is_array(e):
            return
        for v in e.virtual_entities():
            yield from expand(v)
    elif t in ("LWPOLYLINE", "POLYLINE"):
        for v in e.virtual_entities():
            yield from expand(v)
    elif t in KEPT:
        yield e


def main(path):
    doc = ezdxf.readfile(path)
    out = []
    for e in doc.modelspace():
        if e.dxftype() == "INSERT" and not is_array(e):
            block = doc.blocks.get(e.dxf.name)
            if block.block.is_xref:
                s = (e.dxf.xscale, e.dxf.yscale, e.dxf.zscale)
                if not (s[0] == s[1] == s[2]):
                    continue
                m = e.matrix44()
                for c in block:
                    for piece in expand(c):
                        piece = piece.copy()
                        piece.transform(m)
                        out.append("%s %s" % (c.dxf.handle, describe(piece)))
                continue
        for piece in expand(e):
            out.append("%s %s" % (e.dxf.handle, describe(piece)))
    for line in sorted(out):
        print(line)


if __name__ == "__main__":
    main(sys.argv[1])
