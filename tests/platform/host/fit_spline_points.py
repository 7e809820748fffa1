"""What ezdxf, an independent reader, makes of the SPLINEs of a drawing's
model space, in file order. For each spline: "spline <i> <fit points>
<control points> <knots>", then "fit x y z" per fit point, "start x y z" and
"end x y z" for the end tangents the file gives, and "at <t> x y z" for
points of ezdxf's own curve at t = 0, 0.05, ..., 1 of its domain (from the
control points when the file has them, else interpolated from the fit
points as CAD programs do)."""
import sys

import ezdxf

doc = ezdxf.readfile(sys.argv[1])
for i, s in enumerate(doc.modelspace().query("SPLINE")):
    print("spline", i, s.fit_point_count(), s.control_point_count(), len(s.knots))
    for p in s.fit_points:
        print("fit", *map(repr, p))
    for name in ("start_tangent", "end_tangent"):
        if s.dxf.hasattr(name):
            print(name.split("_")[0], *map(repr, s.dxf.get(name)))
    tool = s.construction_tool()
    lo, hi = tool.knots()[tool.degree], tool.knots()[-tool.degree - 1]
    for k in range(21):
        t = k / 20
        print("at", repr(t), *map(repr, tool.point(lo + t * (hi - lo))))
