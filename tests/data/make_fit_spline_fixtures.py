#!/usr/bin/python3
"""Writes the drawings of splines given by fit points only (ezdxf writes
such a SPLINE with codes 11/21/31, and 12/13 for end tangents when they are
given, but no control points): host_r2000_fit_splines.dxf, four of them
(with and without end tangents, in and out of the XY plane, two points
only); run_fit_spline_area.dxf, the area between a fit-point arch from
(0,0) over (5,4) to (10,0) and the line back. Run with /usr/bin/python3
(Debian's ezdxf)."""
import os

import ezdxf

HERE = os.path.dirname(os.path.abspath(__file__))


def fit_splines():
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    msp.add_spline(fit_points=[(0, 0), (2, 3), (5, 3.5), (7, 1), (9, 2), (12, 0)])
    s = msp.add_spline(fit_points=[(0, 10), (3, 14), (6, 11), (9, 15), (12, 12)])
    s.dxf.start_tangent = (0, 1, 0)
    s.dxf.end_tangent = (1, -1, 0)
    msp.add_spline(fit_points=[(0, 20, 0), (4, 22, 1), (8, 21, 3), (10, 25, 2)])
    s = msp.add_spline(fit_points=[(20, 0), (25, 5)])
    s.dxf.start_tangent = (1, 0, 0)
    s.dxf.end_tangent = (0, 1, 0)
    return doc


def fit_spline_area():
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    msp.add_spline(fit_points=[(0, 0), (2, 3), (5, 4), (8, 3), (10, 0)])
    msp.add_line((10, 0), (0, 0))
    return doc


fit_splines().saveas(os.path.join(HERE, "host_r2000_fit_splines.dxf"))
fit_spline_area().saveas(os.path.join(HERE, "run_fit_spline_area.dxf"))
