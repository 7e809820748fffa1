#!/usr/bin/python3
"""Writes the drawings the boundary command is run on from end to end:
run_squares.dxf, the lines of the squares (0,0)-(10,10) and (5,5)-(15,15),
a circle of radius 1 at (2.5,2.5) and a text, all on the locked layer
SHAPES; run_squares_tilted.dxf, the same figure turned 30 degrees about the
X axis; run_square_empty_spline.dxf, the square (0,0)-(10,10) and a spline
that was never given a point (neither control nor fit points), which the
processing stage leaves out with its warning; run_ellipse_seam.dxf, the
square (0,0)-(10,10) and an ellipse that crosses its top side at its seam
(its start and end point), on the locked layer SHAPES. Run with
/usr/bin/python3 (Debian's ezdxf)."""
import math
import os

import ezdxf
from ezdxf.math import Matrix44

HERE = os.path.dirname(os.path.abspath(__file__))


def squares(tilt_degrees):
    doc = ezdxf.new("R2000")
    layer = doc.layers.add("SHAPES", color=3)
    layer.lock()
    msp = doc.modelspace()
    attribs = {"layer": "SHAPES"}
    for x0, y0 in ((0, 0), (5, 5)):
        corners = [(x0, y0), (x0 + 10, y0), (x0 + 10, y0 + 10), (x0, y0 + 10)]
        for a, b in zip(corners, corners[1:] + corners[:1]):
            msp.add_line(a, b, dxfattribs=attribs)
    msp.add_circle((2.5, 2.5), 1, dxfattribs=attribs)
    msp.add_text("squares", dxfattribs=dict(attribs, insert=(20, 0), height=1))
    if tilt_degrees:
        m = Matrix44.x_rotate(math.radians(tilt_degrees))
        for e in msp:
            e.transform(m)
    return doc


def square_with_empty_spline():
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    corners = [(0, 0), (10, 0), (10, 10), (0, 10)]
    for a, b in zip(corners, corners[1:] + corners[:1]):
        msp.add_line(a, b)
    msp.add_spline()
    return doc


def ellipse_seam():
    doc = ezdxf.new("R2000")
    layer = doc.layers.add("SHAPES", color=3)
    layer.lock()
    msp = doc.modelspace()
    attribs = {"layer": "SHAPES"}
    corners = [(0, 0), (10, 0), (10, 10), (0, 10)]
    for a, b in zip(corners, corners[1:] + corners[:1]):
        msp.add_line(a, b, dxfattribs=attribs)
    # Centred on the top side, its major axis along it: the seam (5.5, 10)
    # is one of the two crossings, and the upper half lies outside.
    msp.add_ellipse((3, 10), major_axis=(2.5, 0), ratio=0.4, dxfattribs=attribs)
    return doc


squares(0).saveas(os.path.join(HERE, "run_squares.dxf"))
squares(30).saveas(os.path.join(HERE, "run_squares_tilted.dxf"))
square_with_empty_spline().saveas(os.path.join(HERE, "run_square_empty_spline.dxf"))
ellipse_seam().saveas(os.path.join(HERE, "run_ellipse_seam.dxf"))
