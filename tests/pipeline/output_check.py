"""Independent reading of a drawing the output stage saved: opens it with
ezdxf, audits it, and prints one line per fact for the C++ test to compare.

Lines:
  "audit <errors> <fixes>"
  "entity <index> <type> <layer> <rrggbb or -> <signed area> <normal x y z>"
      for every model-space entity in file order; the area is taken in the
      entity's own plane by the shoelace formula with the circular segment of
      every bulge added (positive counter-clockwise about the normal)
  "width <index> <constant width> <closed 0|1>" for each LWPOLYLINE
  "vertex <index> <x> <y> <z>" the world points of its outline (LWPOLYLINE
      vertices, HATCH path vertices, WIPEOUT boundary), in order
  "group <anonymous 0|1> <entity indices...>" for every group ezdxf reads
      (-1: a member that is not a model-space entity), ascending: ezdxf keeps
      a group's members as a set
  "grouporder <entity indices...>" the members of every GROUP record in the
      order the file lists them, read from the raw tags
"""
import math
import sys

import ezdxf
from ezdxf.math import OCS, Vec3


def bulge_area(points):
    """Signed area of a closed loop of (x, y, bulge) vertices."""
    area = 0.0
    n = len(points)
    for i in range(n):
        x1, y1, b = points[i]
        x2, y2, _ = points[(i + 1) % n]
        area += (x1 * y2 - x2 * y1) / 2.0
        if b != 0.0:
            chord = math.hypot(x2 - x1, y2 - y1)
            theta = 4.0 * math.atan(abs(b))
            radius = chord / (2.0 * math.sin(theta / 2.0))
            segment = radius * radius / 2.0 * (theta - math.sin(theta))
            area += segment if b > 0 else -segment
    return area


def vector_area(points, normal):
    """Signed area of a closed 3-D polygon about the normal."""
    total = Vec3()
    n = len(points)
    for i in range(n):
        total += Vec3(points[i]).cross(Vec3(points[(i + 1) % n]))
    return total.dot(Vec3(normal).normalize()) / 2.0


def colour(e):
    rgb = e.rgb
    return "-" if rgb is None else "%02x%02x%02x" % tuple(rgb)


def main(path):
    doc = ezdxf.readfile(path)
    auditor = doc.audit()
    print("audit", len(auditor.errors), len(auditor.fixes))
    msp = doc.modelspace()
    entities = list(msp)
    index = {e.dxf.handle: i for i, e in enumerate(entities)}
    for i, e in enumerate(entities):
        kind = e.dxftype()
        if kind == "LWPOLYLINE":
            normal = Vec3(e.dxf.extrusion)
            ocs = OCS(normal)
            pts = [(x, y, b) for x, y, b in e.get_points("xyb")]
            area = bulge_area(pts)
            world = [ocs.to_wcs(Vec3(x, y, e.dxf.elevation)) for x, y, _ in pts]
        elif kind == "HATCH":
            normal = Vec3(e.dxf.extrusion)
            ocs = OCS(normal)
            path = e.paths[0]
            pts = [(v[0], v[1], v[2] if len(v) > 2 else 0.0) for v in path.vertices]
            if len(pts) > 1 and pts[0][:2] == pts[-1][:2]:
                pts = pts[:-1]
            area = bulge_area(pts)
            elevation = e.dxf.elevation.z
            world = [ocs.to_wcs(Vec3(x, y, elevation)) for x, y, _ in pts]
        elif kind == "WIPEOUT":
            normal = Vec3(e.dxf.u_pixel).cross(Vec3(e.dxf.v_pixel)).normalize()
            world = list(e.boundary_path_wcs())
            if len(world) > 1 and world[0].isclose(world[-1]):
                world = world[:-1]
            area = vector_area(world, normal)
        else:
            normal, world, area = Vec3(0, 0, 1), [], 0.0
        print("entity", i, kind, e.dxf.layer, colour(e), repr(area), repr(normal.x), repr(normal.y), repr(normal.z))
        if kind == "LWPOLYLINE":
            print("width", i, repr(e.dxf.const_width), 1 if e.closed else 0)
        for p in world:
            print("vertex", i, repr(p.x), repr(p.y), repr(p.z))
    for name, group in doc.groups:
        members = sorted(index.get(m.dxf.handle, -1) for m in group)
        anonymous = 1 if name.startswith("*") else 0
        print("group", anonymous, " ".join(str(m) for m in members))
    for members in raw_group_members(path):
        print("grouporder", " ".join(str(index.get(h, -1)) for h in members))


def raw_group_members(path):
    """The 340 handles of every GROUP record, in file order."""
    with open(path, "rb") as f:
        lines = f.read().decode("latin-1").splitlines()
    groups, current = [], None
    for i in range(0, len(lines) - 1, 2):
        code, value = int(lines[i]), lines[i + 1].strip()
        if code == 0:
            current = [] if value == "GROUP" else None
            if current is not None:
                groups.append(current)
        elif current is not None and code == 340:
            current.append(value)
    return groups


if __name__ == "__main__":
    main(sys.argv[1])
