#!/usr/bin/python3
"""Writes sample.dxf, the small drawing the host program is run on: a square
frame of lines with a circle and a bulged polyline inside, on two layers.
Run with /usr/bin/python3 (Debian's ezdxf)."""
import os
import ezdxf

doc = ezdxf.new("R2000")
doc.header["$INSUNITS"] = 4
doc.layers.add("FRAME", color=1)
msp = doc.modelspace()
corners = [(0, 0), (100, 0), (100, 60), (0, 60)]
for a, b in zip(corners, corners[1:] + corners[:1]):
    msp.add_line(a, b, dxfattribs={"layer": "FRAME"})
msp.add_circle((30, 30), 15)
# A closed polyline of two half circles (bulge 1 on both vertices).
msp.add_lwpolyline([(60, 20, 0, 0, 1), (80, 20, 0, 0, 1)], format="xyseb", close=True)
# A line crossing the frame, so the drawing has crossings to split at.
msp.add_line((50, -10), (50, 70))
doc.saveas(os.path.join(os.path.dirname(os.path.abspath(__file__)), "sample.dxf"))
