#!/usr/bin/python3
"""Describes what a boundary run added to a drawing, as ezdxf (an independent
reader) sees it: one "key=value" line per fact, for the tests to compare.
Usage: describe_run_output.py INPUT.dxf OUTPUT.dxf"""
import sys

import ezdxf
from ezdxf.math import Vec3


def shoelace(points):
    twice = 0.0
    for (x1, y1), (x2, y2) in zip(points, points[1:] + points[:1]):
        twice += x1 * y2 - x2 * y1
    return twice / 2.0


def num(v):
    return "%.6f" % (0.0 if abs(v) < 5e-7 else v)


before = ezdxf.readfile(sys.argv[1])
after = ezdxf.readfile(sys.argv[2])
audit = after.audit()
print("audit_errors=%d" % len(audit.errors))
old = {e.dxf.handle for e in before.modelspace()}
new = [e for e in after.modelspace() if e.dxf.handle not in old]
print("new=" + ",".join(sorted(e.dxftype() for e in new)))
print("source_layer_locked=%d" % int(after.layers.get("SHAPES").is_locked()))
for e in new:
    t = e.dxftype()
    print("%s.layer=%s" % (t, e.dxf.layer))
    if e.has_dxf_attrib("true_color"):
        print("%s.true_color=%d,%d,%d" % ((t,) + tuple(ezdxf.colors.int2rgb(e.dxf.true_color))))
    if t == "LWPOLYLINE":
        pts = e.get_points("xyb")
        print("LWPOLYLINE.closed=%d" % int(e.closed))
        print("LWPOLYLINE.vertices=%d" % len(pts))
        print("LWPOLYLINE.max_bulge=%s" % num(max(abs(p[2]) for p in pts)))
        print("LWPOLYLINE.signed_area=%s" % num(shoelace([(p[0], p[1]) for p in pts])))
        print("LWPOLYLINE.first=%s,%s" % (num(pts[0][0]), num(pts[0][1])))
        print("LWPOLYLINE.const_width=%s" % num(e.dxf.const_width))
        print("LWPOLYLINE.extrusion=%s,%s,%s" % tuple(num(c) for c in e.dxf.extrusion))
        ocs = e.ocs()
        world = [Vec3(ocs.to_wcs((p[0], p[1], e.dxf.elevation))) for p in pts]
        print("LWPOLYLINE.world=" + ";".join("%s,%s,%s" % (num(w.x), num(w.y), num(w.z)) for w in world))
    elif t == "HATCH":
        print("HATCH.pattern=%s" % e.dxf.pattern_name)
        print("HATCH.solid=%d" % e.dxf.solid_fill)
        area = 0.0
        for path in e.paths:
            if hasattr(path, "vertices"):
                area += abs(shoelace([(v[0], v[1]) for v in path.vertices]))
        print("HATCH.paths=%d" % len(e.paths))
        print("HATCH.area=%s" % num(area))
    elif t == "WIPEOUT":
        world = [(v.x, v.y) for v in e.boundary_path_wcs()]
        if len(world) > 1 and world[0] == world[-1]:
            world = world[:-1]
        print("WIPEOUT.area=%s" % num(abs(shoelace(world))))
groups = [g for _, g in after.groups if any(h.dxf.handle in {e.dxf.handle for e in new} for h in g)]
for g in groups:
    print("group=" + ",".join(sorted(m.dxftype() for m in g)))
