#!/usr/bin/python3
"""Drawings from another DXF writer, from end to end: ezdxf writes drawings in
every DXF version it writes, each with closed figures made of every curve kind
the boundary command takes (lines, arcs, circles, full and partial ellipses,
splines by control points, open, rational and periodic, lightweight polylines
with bulges and widths, 2-D polylines, spline-fit ones too, and 3-D
polylines, nested block references scaled, mirrored, rotated and stretched,
with attributes, figures above the others' plane) and with what drawings also
hold (texts, dimensions, hatches, leaders, image references, extension
dictionaries and records, groups, paper space layouts, a layer named outside
ASCII, line types, colours, weights, transparency, extended data). One drawing lies flat,
its figures partly in mirrored object coordinate systems; the other is the
same set of figures turned into a tilted plane. Each drawing is run through the
host program (`kestrava FILE --save OUT`), and OUT is read back with ezdxf:
audit clean, every object of the input still there with the same data, and one
closed outline for each figure whose area is the figure's area, worked out
here from the known geometry (shoelace with arc segments, circle and ellipse
formulas, an exact union of rectangles, splines evaluated by de Boor).

  scripts/ezdxf_corpus.py KESTRAVA [--versions R2000,R2018] [--keep DIR] [--jobs J]

Prints one line per fault and a summary; exit status 1 when there is any
fault, 77 when ezdxf cannot be imported. Run it under /usr/bin/python3, where
Debian's ezdxf is."""
import argparse
import math
import multiprocessing
import os
import re
import shutil
import subprocess
import sys
import tempfile
import traceback

try:
    import ezdxf
    from ezdxf.math import Matrix44, Vec3
except ImportError:  # the test is skipped where Debian's ezdxf is missing
    print("ezdxf is not installed")
    sys.exit(77)

VERSIONS = ["R12", "R2000", "R2004", "R2007", "R2010", "R2013", "R2018"]
CELL = 100.0  # each figure stays within +-40 of its cell's centre
COLUMNS = 6
TILT = Matrix44.chain(Matrix44.x_rotate(math.radians(30)), Matrix44.z_rotate(math.radians(20)),
                      Matrix44.translate(5, -3, 7))
EXACT = 1e-7  # relative area tolerance of outlines made of lines and arcs
SAMPLED = 1e-3  # ellipses and splines reach the outline as chords
LONE = 5e-3  # a closed curve that is an outline alone, with its own coarser chords


# --- Independent geometry -------------------------------------------------

def shoelace(points):
    return sum(x1 * y2 - x2 * y1 for (x1, y1), (x2, y2) in zip(points, points[1:] + points[:1])) / 2.0


def bulge_area(vertices):
    """Signed area of a closed polyline of (x, y, bulge) vertices: the chords'
    shoelace plus the circular segment of every bulged side."""
    area = shoelace([(x, y) for x, y, _ in vertices])
    for (x1, y1, b), (x2, y2, _) in zip(vertices, vertices[1:] + vertices[:1]):
        if b:
            theta = 4.0 * math.atan(abs(b))
            chord = math.hypot(x2 - x1, y2 - y1)
            r = chord / (2.0 * math.sin(theta / 2.0))
            area += math.copysign(r * r / 2.0 * (theta - math.sin(theta)), b)
    return area


def rect_union_area(rects):
    """Exact area of a union of axis-aligned rectangles (x0, y0, x1, y1)."""
    xs = sorted({v for r in rects for v in (r[0], r[2])})
    ys = sorted({v for r in rects for v in (r[1], r[3])})
    area = 0.0
    for xa, xb in zip(xs, xs[1:]):
        for ya, yb in zip(ys, ys[1:]):
            cx, cy = (xa + xb) / 2, (ya + yb) / 2
            if any(r[0] < cx < r[2] and r[1] < cy < r[3] for r in rects):
                area += (xb - xa) * (yb - ya)
    return area


def clip_right(points, x0):
    """The part of a simple polygon right of the line x = x0 (Sutherland-Hodgman)."""
    out = []
    for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
        if ax >= x0:
            out.append((ax, ay))
        if (ax >= x0) != (bx >= x0):
            out.append((x0, ay + (by - ay) * (x0 - ax) / (bx - ax)))
    return out


def de_boor(ctrl, weights, degree, knots, t):
    """Point of a (rational) B-spline at t, by de Boor's algorithm."""
    n = len(ctrl)
    k = degree
    while k < n - 1 and t >= knots[k + 1]:
        k += 1
    d = [(ctrl[j][0] * weights[j], ctrl[j][1] * weights[j], weights[j]) for j in range(k - degree, k + 1)]
    for r in range(1, degree + 1):
        for j in range(degree, r - 1, -1):
            i = j + k - degree
            den = knots[i + degree - r + 1] - knots[i]
            a = 0.0 if den == 0 else (t - knots[i]) / den
            d[j] = tuple((1 - a) * d[j - 1][c] + a * d[j][c] for c in range(3))
    return d[degree][0] / d[degree][2], d[degree][1] / d[degree][2]


def spline_points(ctrl, degree, knots, weights=None, count=4000):
    """The visible curve: from knot[degree] to knot[n] (the whole curve of a
    clamped spline, the closed part of a periodic one)."""
    weights = weights or [1.0] * len(ctrl)
    t0, t1 = knots[degree], knots[len(ctrl)]
    return [de_boor(ctrl, weights, degree, knots, t0 + (t1 - t0) * i / count) for i in range(count + 1)]


def open_uniform_knots(count, degree):
    inner = count - degree - 1
    return [0.0] * (degree + 1) + [float(i) for i in range(1, inner + 1)] + [float(inner + 1)] * (degree + 1)


def ellipse_arc_points(centre, major, ratio, start, end, count=4000):
    mx, my = major
    nx, ny = -my * ratio, mx * ratio
    return [(centre[0] + mx * math.cos(t) + nx * math.sin(t), centre[1] + my * math.cos(t) + ny * math.sin(t))
            for t in (start + (end - start) * i / count for i in range(count + 1))]


# --- Figures --------------------------------------------------------------
# Each adds entities around (0, 0) to a layout or block and returns
# (area, tolerance) of the one outline it must give.

def square_lines(space, x0, y0, x1, y1):
    corners = [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]
    for a, b in zip(corners, corners[1:] + corners[:1]):
        space.add_line(a, b)


def fig_squares(space, v):
    square_lines(space, -10, -10, 0, 0)
    square_lines(space, -5, -5, 5, 5)
    space.add_circle((-7.5, -7.5), 1)  # inside: no outline of its own
    return rect_union_area([(-10, -10, 0, 0), (-5, -5, 5, 5)]), EXACT


def fig_circle_square(space, v):
    square_lines(space, -10, -5, 0, 5)
    space.add_circle((0, 0), 5)
    return 100 + 12.5 * math.pi, EXACT


def fig_stadium(space, v):
    space.add_line((-10, -5), (10, -5))
    space.add_line((10, 5), (-10, 5))
    space.add_arc((10, 0), 5, -90, 90)
    space.add_arc((-10, 0), 5, 90, 270)
    return 200 + 25 * math.pi, EXACT


def fig_arcs_crossing(space, v):
    # Two circles crossing, drawn as four arcs each ending past the crossings.
    for cx in (-4, 4):
        for a0 in (0, 90, 180, 270):
            space.add_arc((cx, 0), 8, a0, a0 + 90)
    d, r = 8.0, 8.0
    lens = 2 * r * r * math.acos(d / (2 * r)) - d / 2 * math.sqrt(4 * r * r - d * d)
    return 2 * math.pi * r * r - lens, EXACT


def fig_ellipse_full(space, v):
    if v == "R12":
        return None
    space.add_ellipse((0, 0), major_axis=(16 * math.cos(math.radians(30)), 16 * math.sin(math.radians(30))),
                      ratio=0.5)
    return math.pi * 16 * 8, LONE


def fig_ellipse_half(space, v):
    if v == "R12":
        return None
    major = (12 * math.cos(math.radians(-20)), 12 * math.sin(math.radians(-20)))
    space.add_ellipse((0, 0), major_axis=major, ratio=0.4, start_param=0, end_param=math.pi)
    space.add_line((-major[0], -major[1]), major)
    return math.pi * 12 * 4.8 / 2, SAMPLED


def fig_ellipse_quarter(space, v):
    if v == "R12":
        return None
    # A quarter between two radii, the ellipse's major axis vertical.
    space.add_ellipse((0, 0), major_axis=(0, 20), ratio=0.6, start_param=math.pi / 2, end_param=math.pi)
    pts = ellipse_arc_points((0, 0), (0, 20), 0.6, math.pi / 2, math.pi)
    space.add_line((0, 0), pts[0])
    space.add_line(pts[-1], (0, 0))
    return math.pi * 20 * 12 / 4, SAMPLED


def fig_spline_open(space, v):
    if v == "R12":
        return None
    ctrl = [(-15, 0), (-10, 15), (0, -5), (10, 20), (15, 0)]
    space.add_open_spline(ctrl, degree=3)
    space.add_line((15, 0), (15, -10))
    space.add_line((15, -10), (-15, -10))
    space.add_line((-15, -10), (-15, 0))
    pts = spline_points(ctrl, 3, open_uniform_knots(len(ctrl), 3))
    return abs(shoelace(pts + [(15, -10), (-15, -10)])), SAMPLED


def fig_spline_rational(space, v):
    if v == "R12":
        return None
    # A quarter circle of radius 15 as a rational quadratic spline: exactly 225 pi / 4.
    w = math.sqrt(0.5)
    space.add_rational_spline([(15, 0), (15, 15), (0, 15)], [1, w, 1], degree=2)
    space.add_line((0, 15), (0, 0))
    space.add_line((0, 0), (15, 0))
    return 225 * math.pi / 4, SAMPLED


def fig_spline_periodic(space, v):
    if v == "R12":
        return None
    ctrl = [(-15, -10, 0), (0, -20, 0), (15, -10, 0), (15, 10, 0), (0, 20, 0), (-15, 10, 0)]
    s = space.add_spline()
    s.set_closed(ctrl, degree=3)
    pts = spline_points([tuple(p)[:2] for p in s.control_points], 3, list(s.knots))
    return abs(shoelace(pts[:-1])), SAMPLED


def fig_spline_closed_clamped(space, v):
    if v == "R12":
        return None
    ctrl = [(0, -15), (20, -15), (20, 15), (-20, 15), (-20, -15), (0, -15)]
    space.add_open_spline(ctrl, degree=2)
    pts = spline_points(ctrl, 2, open_uniform_knots(len(ctrl), 2))
    return abs(shoelace(pts[:-1])), SAMPLED


# Closed curves crossed at their seam (the start and end point) by the right
# side of a rectangle that covers their left part: the union is the
# rectangle and the part of the curve's area right of x = 0.
def seam_figure(make):
    def fig(space, v):
        if v == "R12":
            return None
        pts = make(space)
        square_lines(space, -35, -25, 0, 25)
        return 35 * 50 + abs(shoelace(clip_right(pts, 0.0))), SAMPLED
    return fig


def ellipse_seam(space):
    space.add_ellipse((0, 0), major_axis=(0, 15), ratio=0.5)  # the seam at (0, 15)
    return ellipse_arc_points((0, 0), (0, 15), 0.5, 0, 2 * math.pi)[:-1]


def periodic_seam(space):
    ctrl = [(-15, -10, 0), (0, -20, 0), (15, -10, 0), (15, 10, 0), (0, 20, 0), (-15, 10, 0)]
    s = space.add_spline()
    s.set_closed(ctrl, degree=3)  # the seam at (0, -55 / 3), where the curve runs level
    return spline_points([tuple(p)[:2] for p in s.control_points], 3, list(s.knots))[:-1]


def clamped_seam(space):
    ctrl = [(0, -15), (20, -15), (20, 15), (-20, 15), (-20, -15), (0, -15)]
    space.add_open_spline(ctrl, degree=2)
    return spline_points(ctrl, 2, open_uniform_knots(len(ctrl), 2))[:-1]


BULGED = [(-15, -10, 0.0), (15, -10, 0.5), (15, 10, 0.0), (-15, 10, -0.3)]


def fig_lwpolyline(space, v):
    if v == "R12":
        return None
    space.add_lwpolyline([(x, y, b) for x, y, b in BULGED], format="xyb", close=True,
                         dxfattribs={"const_width": 0.5})
    return abs(bulge_area(BULGED)), EXACT


def fig_lwpolyline_widths(space, v):
    if v == "R12":
        return None
    pts = [(-20, -5, 0.2, 0.8, 1.0), (0, -5, 0.8, 0.2, 0.0), (20, -5, 0.0, 0.0, 0.0), (20, 5, 1.0, 1.0, 0.0),
           (-20, 5, 0.0, 0.5, -1.0)]
    space.add_lwpolyline(pts, format="xyseb", close=True)
    return abs(bulge_area([(x, y, b) for x, y, _, _, b in pts])), EXACT


def fig_polyline2d(space, v):
    pts = [(x, y, 0.3, 0.6, b) for x, y, b in BULGED]
    p = space.add_polyline2d([(x, y) for x, y, *_ in pts], close=True)
    for vertex, (_, _, s, e, b) in zip(p.vertices, pts):
        vertex.dxf.start_width, vertex.dxf.end_width, vertex.dxf.bulge = s, e, b
    return abs(bulge_area(BULGED)), EXACT


def fig_polyline2d_spline_fit(space, v):
    # A polyline smoothed into a spline as CAD programs store it: the frame
    # vertices (flag 16) it came from and the fitted vertices (flag 8) that
    # are its shape.
    frame = [(-20, -20), (20, -20), (20, 20), (-20, 20)]
    fitted = [(15 * math.cos(a), 12 * math.sin(a)) for a in (k * math.pi / 8 for k in range(16))]
    p = space.add_polyline2d(frame + fitted, close=True)
    p.dxf.flags = p.dxf.flags | 4
    for k, vertex in enumerate(p.vertices):
        vertex.dxf.flags = 16 if k < len(frame) else 8
    return abs(shoelace(fitted)), EXACT


def fig_lwpolyline_doubled_end(space, v):
    # Closed, its last vertex repeating its first, as some programs write it.
    if v == "R12":
        return None
    pts = [(-15, -10), (15, -10), (15, 10), (-15, 10), (-15, -10)]
    space.add_lwpolyline(pts, close=True)
    return 600.0, EXACT


def fig_elevated(space, v):
    # Above the other figures (z = 4): projected into their plane.
    if v == "R12":
        p = space.add_polyline2d([(-15, -10), (5, -10), (5, 10), (-15, 10)], close=True)
        p.dxf.elevation = (0, 0, 4)
    else:
        space.add_lwpolyline([(-15, -10), (5, -10), (5, 10), (-15, 10)], close=True, dxfattribs={"elevation": 4})
    space.add_circle((5, 0, 4), 8)
    return 400 + 64 * math.pi / 2, EXACT


def fig_decorated(space, v):
    # Lines on a layer with a name outside ASCII, with a line type, colours,
    # line weight, transparency and extended data: all kept as they were.
    doc = space.doc
    if "WÄNDE_Ω" not in doc.layers:
        doc.layers.add("WÄNDE_Ω", color=5)
        doc.appids.add("KESTRAVA_TEST")
        doc.linetypes.add("DASHED2", pattern=[0.75, 0.5, -0.25], description="Dashed __ __ __")
    attribs = {"layer": "WÄNDE_Ω", "linetype": "DASHED2", "color": 3}
    if v != "R12":
        attribs.update(true_color=ezdxf.rgb2int((10, 200, 30)), lineweight=50, transparency=0x02000080,
                       ltscale=2.5)
    corners = [(-10, -10), (10, -10), (10, 10), (-10, 10)]
    for k, (a, b) in enumerate(zip(corners, corners[1:] + corners[:1])):
        line = space.add_line(a, b, dxfattribs=attribs)
        line.set_xdata("KESTRAVA_TEST", [(1000, "side %d, Grüße" % k), (1040, 1.5 * k), (1070, k)])
    return 400.0, EXACT


def fig_polyline3d(space, v):
    pts = [(-15, -10, 0), (15, -10, 0), (15, 5, 0), (0, 15, 0), (-15, 5, 0)]
    space.add_polyline3d(pts, close=True)
    return abs(shoelace([(x, y) for x, y, _ in pts])), EXACT


def fig_mirrored(space, v):
    # Mirrored: arcs, circles and polylines with the extrusion (0, 0, -1).
    made = []
    made.append(space.add_line((-10, -5), (0, -5)))
    made.append(space.add_line((0, 5), (-10, 5)))
    made.append(space.add_arc((-10, 0), 5, 90, 270))
    made.append(space.add_circle((0, 0), 5))
    if v == "R12":
        p = space.add_polyline2d([(0, -5), (12, -5), (12, 5), (0, 5)], close=True)
        p.vertices[1].dxf.bulge = 0.4
        made.append(p)
    else:
        made.append(space.add_lwpolyline([(0, -5, 0), (12, -5, 0.4), (12, 5, 0), (0, 5, 0)], format="xyb",
                                          close=True))
    m = Matrix44.scale(-1, 1, 1)
    for e in made:
        e.transform(m)
    assert made[2].dxf.extrusion.z < 0 and made[4].dxf.extrusion.z < 0
    # Mirrored about x = 0: a half disc and a stadium cap on the left of the
    # square, the bulged rectangle on its right.
    rect = bulge_area([(0, -5, 0), (12, -5, 0.4), (12, 5, 0), (0, 5, 0)])
    return 100 + 12.5 * math.pi + abs(rect), EXACT


# The block figure: a square of lines with a circle on its right side that
# crosses it (no tangent contact, whose nodes move within the tolerance) and
# an attribute definition; its area is scaled by |det| of every reference.
CELL_AREA = 100 + 8 * math.pi  # the square and the half disc outside it


def define_blocks(doc):
    cell = doc.blocks.new("CELL", base_point=(5, 0))
    square_lines(cell, 0, -5, 10, 5)
    cell.add_circle((10, 0), 4)
    cell.add_attdef("TAG", (0, -7), dxfattribs={"height": 1})
    nest = doc.blocks.new("NEST", base_point=(2, 1))
    nest.add_blockref("CELL", (2, 1), dxfattribs={"xscale": 1, "yscale": 2, "rotation": 90})
    nest.add_text("nested", dxfattribs={"insert": (0, 20), "height": 1})
    nest.add_attdef("NAME", (0, -20), dxfattribs={"height": 1})


def define_curve_blocks(doc, v):
    """A block of a bulged polyline and, from R2000 on, one of an ellipse
    and a spline: their areas, scaled by |det| of each reference."""
    areas = {}
    bulged = doc.blocks.new("BULGED")
    if v == "R12":
        p = bulged.add_polyline2d([(x, y) for x, y, _ in BULGED], close=True)
        for vertex, (_, _, b) in zip(p.vertices, BULGED):
            vertex.dxf.bulge = b
    else:
        bulged.add_lwpolyline(BULGED, format="xyb", close=True)
    areas["BULGED"] = abs(bulge_area(BULGED))
    if v != "R12":
        curves = doc.blocks.new("CURVES")
        curves.add_ellipse((0, 0), major_axis=(10, 0), ratio=0.5, start_param=0, end_param=math.pi)
        ctrl = [(10, 0), (8, -8), (-8, -8), (-10, 0)]
        curves.add_open_spline(ctrl, degree=3)
        lower = spline_points(ctrl, 3, open_uniform_knots(len(ctrl), 3))
        upper = ellipse_arc_points((0, 0), (10, 0), 0.5, 0, math.pi)
        areas["CURVES"] = abs(shoelace(upper[:-1] + lower[::-1][:-1]))  # the spline from (-10, 0) back
    return areas


def curve_insert_figure(block, xscale, yscale, rotation):
    def fig(space, v):
        if block not in CURVE_BLOCK_AREAS[v]:
            return None
        space.add_blockref(block, (0, 0), dxfattribs={"xscale": xscale, "yscale": yscale, "rotation": rotation})
        return CURVE_BLOCK_AREAS[v][block] * abs(xscale * yscale), SAMPLED
    return fig


CURVE_BLOCK_AREAS = {}


def insert_figure(xscale, yscale, rotation, block="CELL", inner=1.0):
    def fig(space, v):
        ref = space.add_blockref(block, (0, 0), dxfattribs={"xscale": xscale, "yscale": yscale,
                                                            "rotation": rotation})
        ref.add_auto_attribs({"TAG": "t", "NAME": "n"})
        exact = abs(xscale) == abs(yscale) and inner == 1.0
        return CELL_AREA * abs(xscale * yscale) * inner, EXACT if exact else SAMPLED
    return fig


FIGURES = [
    ("squares", fig_squares), ("circle_square", fig_circle_square), ("stadium", fig_stadium),
    ("arcs_crossing", fig_arcs_crossing), ("ellipse_full", fig_ellipse_full), ("ellipse_half", fig_ellipse_half),
    ("ellipse_quarter", fig_ellipse_quarter), ("spline_open", fig_spline_open),
    ("spline_rational", fig_spline_rational), ("spline_periodic", fig_spline_periodic),
    ("spline_closed_clamped", fig_spline_closed_clamped), ("ellipse_crossed_at_seam", seam_figure(ellipse_seam)),
    ("periodic_spline_crossed_at_seam", seam_figure(periodic_seam)),
    ("closed_spline_crossed_at_seam", seam_figure(clamped_seam)), ("lwpolyline_bulges", fig_lwpolyline),
    ("lwpolyline_widths", fig_lwpolyline_widths), ("polyline2d", fig_polyline2d), ("polyline3d", fig_polyline3d),
    ("polyline2d_spline_fit", fig_polyline2d_spline_fit), ("lwpolyline_doubled_end", fig_lwpolyline_doubled_end),
    ("elevated", fig_elevated), ("decorated", fig_decorated),
    ("mirrored_ocs", fig_mirrored),
    ("insert_scaled", insert_figure(1.5, 1.5, 0)), ("insert_mirrored", insert_figure(-1, 1, 0)),
    ("insert_rotated", insert_figure(1, 1, 45)), ("insert_stretched", insert_figure(2, 1, 0)),
    ("insert_stretched_turned", insert_figure(1.5, -0.75, 30)),
    ("insert_nested", insert_figure(0.5, -0.5, -30, block="NEST", inner=2.0)),
    ("insert_bulges_stretched", curve_insert_figure("BULGED", 1.2, 0.6, 20)),
    ("insert_curves_stretched", curve_insert_figure("CURVES", -1.5, 2.5, 75)),
]


def cell_centre(index):
    return (index % COLUMNS) * CELL, (index // COLUMNS) * CELL


def add_extras(doc, msp, v, first_cell):
    """What drawings hold besides the curves, each in a cell of its own where
    no outline may appear."""
    def at(k, x, y):
        cx, cy = cell_centre(first_cell + k)
        return cx + x, cy + y
    msp.add_text("plain text", dxfattribs={"insert": at(0, 0, 0), "height": 2})
    msp.add_linear_dim(base=at(0, 0, 10), p1=at(0, -20, 0), p2=at(0, 20, 0)).render()
    square_lines(doc.layouts.active_layout(), 0, 0, 50, 50)  # paper space: never taken
    if v == "R12":
        return
    msp.add_mtext("multi\\Pline text", dxfattribs={"insert": at(0, 0, -10), "char_height": 2})
    hatch = msp.add_hatch(color=3)
    hatch.paths.add_polyline_path([at(1, -20, -20), at(1, 20, -20), at(1, 20, 20), at(1, -20, 20)], is_closed=True)
    ring = msp.add_hatch(color=4)
    ring.paths.add_edge_path().add_arc(at(1, 0, 0), 10, 0, 360)
    leader = msp.add_leader([at(2, 0, 0), at(2, 10, 10), at(2, 20, 10)])
    image_def = doc.add_image_def(filename="photo.png", size_in_pixel=(64, 32))
    msp.add_image(image_def, insert=at(3, -10, -10), size_in_units=(20, 10))
    records = doc.rootdict.add_new_dict("KESTRAVA_TEST_DATA")
    records.add_xrecord("RECORD").reset([(1, "kept"), (40, 2.5), (10, (1, 2, 3))])
    line = msp.add_line(at(4, -5, 0), at(4, 5, 0))
    line.new_extension_dict().add_xrecord("OWN").reset([(1, "own")])
    doc.groups.new("PAIR").extend([line, leader])
    layout = doc.layouts.new("Sheet")
    square_lines(layout, 0, 0, 50, 50)
    layout.add_viewport(center=(25, 25), size=(40, 40), view_center_point=(0, 0), view_height=200)


def make_drawing(v, tilted):
    """The drawing and, per cell, the expected (name, area, tolerance)."""
    doc = ezdxf.new(v)
    msp = doc.modelspace()
    define_blocks(doc)
    CURVE_BLOCK_AREAS[v] = define_curve_blocks(doc, v)
    expected = {}
    index = 0
    for name, fig in FIGURES:
        before = set(e.dxf.handle for e in msp)
        answer = fig(msp, v)
        if answer is None:
            continue
        m = Matrix44.translate(*cell_centre(index), 0)
        if tilted:
            m = Matrix44.chain(m, TILT)
        for e in msp:
            if e.dxf.handle not in before:
                e.transform(m)
        expected[index] = (name, answer[0], answer[1])
        index += 1
    if tilted:
        t = msp.add_text("tilted", dxfattribs={"insert": (0, -30), "height": 2})
        t.transform(TILT)
    else:
        add_extras(doc, msp, v, index)
        for k in range(5):
            expected[index + k] = ("extras_%d" % k, None, None)
    return doc, expected


# --- Checks ---------------------------------------------------------------

def unescaped(text):
    """A text with its \\U+XXXX escapes (of the 8-bit code pages) as the
    characters they stand for: the case of the hex digits means nothing."""
    return re.sub(r"\\U\+([0-9A-Fa-f]{4})", lambda m: chr(int(m.group(1), 16)), text)


def same(a, b, tol=1e-9):
    if a is None or b is None:
        return a is b
    if isinstance(a, str) and isinstance(b, str):
        return unescaped(a) == unescaped(b)
    if isinstance(a, (int, float)) and isinstance(b, (int, float)):
        return abs(a - b) <= tol * max(1.0, abs(a), abs(b))
    if isinstance(a, (Vec3, tuple, list)) and isinstance(b, (Vec3, tuple, list)):
        return len(a) == len(b) and all(same(x, y, tol) for x, y in zip(a, b))
    return a == b


def content(e):
    """What an object holds beyond its DXF attributes, for the comparison."""
    t = e.dxftype()
    if t == "LWPOLYLINE":
        return [tuple(p) for p in e.get_points("xyseb")]
    if t == "SPLINE":
        return [list(map(tuple, e.control_points)), list(e.knots), list(e.weights),
                list(map(tuple, e.fit_points))]
    if t == "HATCH":
        return [(p.type, getattr(p, "path_type_flags", None), len(getattr(p, "vertices", getattr(p, "edges", []))))
                for p in e.paths]
    if t == "MTEXT":
        return e.text
    if t == "XRECORD":
        return [(c, tuple(v) if isinstance(v, (tuple, list, Vec3)) else v) for c, v in e.tags]
    if t == "LEADER":
        return list(map(tuple, e.vertices))
    if t == "GROUP":
        return sorted(m.dxf.handle for m in e)
    if t == "LTYPE":
        return [tuple(tag) for tag in e.pattern_tags.tags] if e.pattern_tags else None
    return None


def xdata_of(e):
    if not getattr(e, "xdata", None):
        return {}
    return {name: [tuple(t) for t in e.xdata.get(name)] for name in e.xdata.data}


def wcs_points(e):
    """A saved outline's vertices in world coordinates and its area."""
    pts = e.get_points("xyb")
    ocs = e.ocs()
    world = [Vec3(ocs.to_wcs((x, y, e.dxf.elevation))) for x, y, _ in pts]
    return world, abs(bulge_area([(x, y, b) for x, y, b in pts]))


def handles_in_file(path):
    with open(path, "rb") as f:
        lines = f.read().decode("latin-1").splitlines()
    lines = lines[lines.index("ENDSEC") + 1:] if "ENDSEC" in lines else lines  # not $HANDSEED
    return {lines[i + 1].strip().upper() for i in range(0, len(lines) - 1, 2) if lines[i].strip() in ("5", "105")}


def owner_name(doc, handle):
    owner = doc.entitydb.get(handle) if handle else None
    if owner is not None and owner.dxftype() == "BLOCK_RECORD":
        return "block " + owner.dxf.name.upper()
    return handle


R12_RENUMBERED = {"VPORT", "LTYPE", "LAYER", "STYLE", "APPID", "DIMSTYLE", "VIEW", "UCS", "VERTEX", "ATTRIB",
                  "SEQEND", "BLOCK", "ENDBLK"}


def plain_attribs(e, keys=None):
    a = e.dxf.all_existing_dxf_attribs()
    for k in ("handle", "owner", "material_handle", "plotstyle_handle"):
        a.pop(k, None)
    return a


def compare_r12_records(src, out):
    """What the upgrade of an R12 drawing renumbers: table records by name,
    vertices and attributes by their place in their polyline or reference."""
    faults = []
    for table in ("layers", "linetypes", "styles", "dimstyles", "appids", "viewports"):
        before, after = getattr(src, table), getattr(out, table)
        for rec in before:
            name = rec.dxf.name
            match = [r for r in after if r.dxf.name.upper() == name.upper()]
            if not match:
                faults.append("lost %s %s" % (rec.dxftype(), name))
                continue
            a, b = plain_attribs(rec), plain_attribs(match[0])
            for key in sorted(a):
                if not same(a[key], b.get(key)):
                    faults.append("%s %s: %s %r -> %r" % (rec.dxftype(), name, key, a[key], b.get(key)))
    for handle, e in src.entitydb.items():
        o = out.entitydb.get(handle)
        if o is None or o.dxftype() != e.dxftype():
            continue
        kids = (list(e.vertices), list(o.vertices)) if e.dxftype() == "POLYLINE" else \
            (list(e.attribs), list(o.attribs)) if e.dxftype() == "INSERT" else None
        if kids is None:
            continue
        if len(kids[0]) != len(kids[1]):
            faults.append("%s %s: %d parts -> %d" % (e.dxftype(), handle, len(kids[0]), len(kids[1])))
            continue
        for k, (x, y) in enumerate(zip(*kids)):
            a, b = plain_attribs(x), plain_attribs(y)
            for key in sorted(a):
                if not same(a[key], b.get(key)):
                    faults.append("%s %s part %d: %s %r -> %r" % (e.dxftype(), handle, k, key, a[key], b.get(key)))
    for block in src.blocks:
        if out.blocks.get(block.name) is None:
            faults.append("lost block %s" % block.name)
    return faults


def check_output(src_path, out_path, expected, tilted):
    faults = []
    src = ezdxf.readfile(src_path)
    try:
        out = ezdxf.readfile(out_path)
    except Exception as exc:
        return ["ezdxf cannot read the saved drawing: %s: %s" % (type(exc).__name__, exc)]
    # Audits mend what they find: they run on copies of their own, read apart
    # from the ones compared below. What ezdxf finds in its own drawing (a
    # layer name with an escape) is no fault of the saved one.
    auditor = ezdxf.readfile(out_path).audit()
    src_audit = ezdxf.readfile(src_path).audit()
    known = {unescaped(err.message).upper() for err in src_audit.errors}
    for err in [e for e in auditor.errors if unescaped(e.message).upper() not in known][:5]:
        faults.append("audit: %s" % err.message)
    src_fixes = len(src_audit.fixes)
    if len(auditor.fixes) > src_fixes:
        faults.append("audit fixes %d (input %d): %s" % (len(auditor.fixes), src_fixes,
                                                          "; ".join(f.message for f in auditor.fixes[:3])))
    # Every object of the input, unchanged. An R12 drawing is saved as R2000:
    # only the objects the file names by handle are compared (ezdxf makes up
    # the others on reading), an owner by its block's name, and the attributes
    # that R12 has; the points a dimension's type does not use are left out.
    r12 = src.dxfversion == "AC1009"
    if out.dxfversion != src.dxfversion and not (r12 and out.dxfversion == "AC1015"):
        faults.append("saved as %s, read as %s" % (out.dxfversion, src.dxfversion))
    written = handles_in_file(src_path)
    if r12:  # renumbered in the upgrade: compared by name and place below
        written = {h for h in written if h in src.entitydb and src.entitydb[h].dxftype() not in R12_RENUMBERED}
    for handle, e in src.entitydb.items():
        if not e.is_alive or handle not in written:
            continue
        o = out.entitydb.get(handle)
        if o is None:
            faults.append("lost %s %s" % (e.dxftype(), handle))
            continue
        if o.dxftype() != e.dxftype():
            faults.append("%s %s became %s" % (e.dxftype(), handle, o.dxftype()))
            continue
        a, b = e.dxf.all_existing_dxf_attribs(), o.dxf.all_existing_dxf_attribs()
        a["owner"], b["owner"] = owner_name(src, a.get("owner")), owner_name(out, b.get("owner"))
        keys = set(a) | set(b)
        if r12:
            keys = set(a)
            if e.dxftype() == "DIMENSION":
                keys -= {"defpoint2", "defpoint3", "defpoint4", "defpoint5", "angle", "oblique_angle"}
        for key in sorted(keys):
            if not same(a.get(key), b.get(key)):
                faults.append("%s %s: %s %r -> %r" % (e.dxftype(), handle, key, a.get(key), b.get(key)))
        if not same(xdata_of(e), xdata_of(o)):
            faults.append("%s %s: extended data %r -> %r" % (e.dxftype(), handle, xdata_of(e), xdata_of(o)))
        ca, cb = content(e), content(o)
        if e.dxftype() == "DICTIONARY":
            missing = set(e.keys()) - set(o.keys())
            if missing:
                faults.append("DICTIONARY %s lost %s" % (handle, sorted(missing)))
        elif not same(ca, cb):
            faults.append("%s %s: content changed" % (e.dxftype(), handle))
        if hasattr(e, "has_extension_dict") and e.has_extension_dict and not o.has_extension_dict:
            faults.append("%s %s lost its extension dictionary" % (e.dxftype(), handle))
    if r12:
        faults += compare_r12_records(src, out)
    for layout in src.layouts:
        if out.layouts.get(layout.name) is None:
            faults.append("lost layout %s" % layout.name)
    # The new outlines, one per figure.
    old = set(src.entitydb.keys())
    found = {}
    inverse = TILT.copy()
    inverse.inverse()
    for e in out.modelspace():
        if e.dxf.handle in old:
            continue
        if e.dxftype() != "LWPOLYLINE" or not e.closed:
            faults.append("new %s %s is not a closed LWPOLYLINE" % (e.dxftype(), e.dxf.handle))
            continue
        world, area = wcs_points(e)
        flat = [inverse.transform(p) for p in world] if tilted else world
        off = max(abs(p.z) for p in flat)
        cx = sum(p.x for p in flat) / len(flat)
        cy = sum(p.y for p in flat) / len(flat)
        index = int(round(cy / CELL)) * COLUMNS + int(round(cx / CELL))
        if off > 1e-6:
            faults.append("outline %s lies %.3g off the figures' plane" % (e.dxf.handle, off))
        found.setdefault(index, []).append((area, e.dxf.handle))
    for index in sorted(set(found) | set(expected)):
        name, area, tol = expected.get(index, ("cell %d" % index, None, None))
        got = found.get(index, [])
        if area is None:
            for a, h in got:
                faults.append("%s: unexpected outline %s of area %.6f" % (name, h, a))
            continue
        if len(got) != 1:
            faults.append("%s: %d outlines (%s), expected one of area %.6f" % (
                name, len(got), ", ".join("%.6f" % a for a, _ in got), area))
            continue
        rel = abs(got[0][0] - area) / area
        if rel > tol:
            faults.append("%s: area %.6f, expected %.6f (off by %.2g)" % (name, got[0][0], area, rel))
    return faults


def run_case(job):
    kestrava, v, tilted, keep = job
    label = "%s%s" % (v, "_tilted" if tilted else "")
    tmp = tempfile.mkdtemp(prefix="ezcorpus_")
    try:
        doc, expected = make_drawing(v, tilted)
        src = os.path.join(tmp, label + ".dxf")
        out = os.path.join(tmp, label + ".out.dxf")
        doc.saveas(src)
        env = dict(os.environ, APPDATA=os.path.join(tmp, "appdata"))
        env.pop("KESTRAVA_PLUGIN", None)
        os.makedirs(env["APPDATA"])
        r = subprocess.run([kestrava, src, "--save", out], capture_output=True, timeout=120, env=env, cwd=tmp)
        if r.returncode != 0:
            faults = ["exit %d: %s" % (r.returncode, (r.stdout + r.stderr).decode("utf-8", "replace")[-300:])]
        elif not os.path.exists(out):
            faults = ["no saved drawing"]
        else:
            try:
                faults = check_output(src, out, expected, tilted)
            except Exception:  # a fault of this script: shown, and counted
                faults = ["check failed: " + traceback.format_exc()]
        if faults and keep:
            os.makedirs(keep, exist_ok=True)
            shutil.copy(src, os.path.join(keep, label + ".dxf"))
            if os.path.exists(out):
                shutil.copy(out, os.path.join(keep, label + ".out.dxf"))
        return label, len(expected), faults
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("kestrava")
    ap.add_argument("--versions", default=",".join(VERSIONS))
    ap.add_argument("--keep")
    ap.add_argument("--jobs", type=int, default=4)
    args = ap.parse_args()
    versions = [v for v in args.versions.split(",") if v]
    jobs = [(os.path.abspath(args.kestrava), v, tilted, args.keep) for v in versions for tilted in (False, True)]
    bad = 0
    figures = 0
    with multiprocessing.Pool(args.jobs) as pool:
        for label, count, faults in pool.imap(run_case, jobs):
            figures += count
            for f in faults:
                print("%s: %s" % (label, f))
            bad += bool(faults)
    print("drawings %d, figures %d, drawings with faults %d" % (len(jobs), figures, bad))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
