"""Writes the small drawings the host tests read (run with /usr/bin/python3;
the outputs are committed beside this script)."""
import math
import os
import sys

import ezdxf

HERE = os.path.dirname(os.path.abspath(__file__))


def r2000_blocks():
    doc = ezdxf.new("R2000")
    doc.header["$HANDSEED"] = "FFFF"  # a seed far above every handle: new handles come after it
    doc.layers.add("Frozen", color=3).freeze()
    doc.layers.add("Locked", color=4).lock()
    doc.layers.add("Off", color=5).off()
    doc.layers.add("Walls", color=6)
    msp = doc.modelspace()
    # A block with a circle and an arc.
    b1 = doc.blocks.new("B1", base_point=(1, 0))
    b1.add_circle((1, 0), 1)
    b1.add_arc((3, 0), 1, 0, 90)
    # A nested block: a reference to B1 and a line.
    b2 = doc.blocks.new("B2")
    b2.add_blockref("B1", (10, 0))
    b2.add_line((0, 0), (0, 5))
    msp.add_blockref("B2", (100, 0))
    msp.add_blockref("B1", (0, 50), dxfattribs={"xscale": 2, "yscale": 1})  # non-uniform
    msp.add_blockref("B1", (0, 80), dxfattribs={"xscale": -1})  # mirrored
    msp.add_blockref("B1", (0, 120), dxfattribs={"column_count": 2, "row_count": 2, "column_spacing": 5,
                                                  "row_spacing": 5})  # minsert
    doc.add_xref_def("other.dxf", "XREF1")
    xr = doc.blocks.get("XREF1")
    xr.add_line((0, 0), (1, 1))
    msp.add_blockref("XREF1", (0, 200))
    msp.add_line((0, 0), (10, 0), dxfattribs={"layer": "walls"})
    msp.add_arc((0, 0), 5, 30, 120, dxfattribs={"extrusion": (0, 0, -1)})
    msp.add_circle((5, 5, 1), 2)
    msp.add_ellipse((0, 0), major_axis=(4, 0), ratio=0.5, start_param=0, end_param=math.pi)
    msp.add_rational_spline([(0, 0, 0), (5, 5, 0), (10, 5, 0), (15, 0, 0)], [1, 0.5, 2, 1], degree=3,
                            knots=[0, 0, 0, 0, 2, 2, 2, 2])
    msp.add_lwpolyline([(0, 0, 0, 0, 0.5), (10, 0, 0, 0, 0), (10, 10, 0, 0, 0)], format="xyseb",
                       dxfattribs={"closed": True})
    msp.add_polyline2d([(0, 0), (5, 0), (5, 5)], dxfattribs={"closed": True})
    msp.add_polyline3d([(0, 0, 0), (1, 1, 1), (2, 0, 2)])
    msp.add_point((3, 3))
    msp.add_text("Text", dxfattribs={"layer": "0"})
    msp.add_mtext("mtext")
    doc.saveas(os.path.join(HERE, "host_r2000_blocks.dxf"))


def r12_simple():
    doc = ezdxf.new("R12")
    doc.layers.add("Walls", color=1)
    msp = doc.modelspace()
    blk = doc.blocks.new("DOOR")
    blk.add_line((0, 0), (1, 0))
    blk.add_arc((0, 0), 1, 0, 90)
    msp.add_blockref("DOOR", (5, 5))
    msp.add_line((0, 0), (10, 0), dxfattribs={"layer": "Walls"})
    msp.add_circle((0, 0), 3)
    msp.add_arc((0, 0), 4, 0, 180)
    msp.add_polyline2d([(0, 0), (5, 0), (5, 5)], dxfattribs={"closed": True})
    msp.add_text("Hello")
    doc.saveas(os.path.join(HERE, "host_r12_simple.dxf"))


def r12_attribs_dims():
    doc = ezdxf.new("R12")
    msp = doc.modelspace()
    blk = doc.blocks.new("TAG")
    blk.add_line((0, 0), (1, 0))
    blk.add_attdef("NAME", (0, 0), dxfattribs={"height": 1})
    msp.add_blockref("TAG", (5, 5)).add_attrib("NAME", "hello", (5, 5))
    msp.add_linear_dim(base=(0, 3), p1=(0, 0), p2=(10, 0)).render()
    msp.add_aligned_dim(p1=(0, 0), p2=(3, 4), distance=1).render()
    msp.add_radius_dim(center=(20, 0), radius=3, angle=45).render()
    msp.add_diameter_dim(center=(30, 0), radius=2, angle=30).render()
    doc.saveas(os.path.join(HERE, "host_r12_attribs_dims.dxf"))


def r2000_xdata():
    doc = ezdxf.new("R2000")
    doc.appids.new("KTEST")
    msp = doc.modelspace()
    line = msp.add_line((0, 0), (1, 0))
    line.set_xdata("KTEST", [(1000, "keep me"), (1040, 2.5)])
    line.new_extension_dict().add_xrecord("KDATA")
    pl = msp.add_lwpolyline([(0, 0), (1, 0), (1, 1)])
    pl.set_xdata("KTEST", [(1000, "poly")])
    doc.saveas(os.path.join(HERE, "host_r2000_xdata.dxf"))


def r2010_utf8():
    doc = ezdxf.new("R2010")
    doc.layers.add("Стены", color=2)
    doc.modelspace().add_line((0, 0), (1, 0), dxfattribs={"layer": "Стены"})
    doc.saveas(os.path.join(HERE, "host_r2010_utf8.dxf"))


def r2000_cp1251():
    doc = ezdxf.new("R2000")
    doc.encoding = "cp1251"  # sets $DWGCODEPAGE to ANSI_1251
    doc.layers.add("Двери", color=2)
    doc.modelspace().add_line((0, 0), (1, 0), dxfattribs={"layer": "Двери"})
    doc.saveas(os.path.join(HERE, "host_r2000_cp1251.dxf"))


def r2000_big_block():
    # More entities in one block than any small buffer holds.
    doc = ezdxf.new("R2000")
    blk = doc.blocks.new("BIG")
    for i in range(2000):
        blk.add_line((i, 0), (i, 1))
    doc.modelspace().add_blockref("BIG", (0, 0))
    doc.saveas(os.path.join(HERE, "host_r2000_big_block.dxf"))


def r2000_double_byte():
    # Layer names in the double-byte code pages of DXF.
    for number, codec, name in (("932", "cp932", "図面"), ("936", "gbk", "图层"), ("949", "cp949", "도면"),
                                ("950", "cp950", "圖層")):
        doc = ezdxf.new("R2000")
        doc.encoding = codec
        doc.header["$DWGCODEPAGE"] = "ANSI_" + number
        doc.layers.add(name, color=2)
        doc.modelspace().add_line((0, 0), (1, 0), dxfattribs={"layer": name})
        doc.saveas(os.path.join(HERE, "host_r2000_cp%s.dxf" % number))


def r2000_cp1252_undefined():
    # Bytes cp1252 leaves undefined (81 8D 8F 90 9D) in a layer name; ezdxf
    # cannot encode them, so they replace a placeholder in the written bytes.
    doc = ezdxf.new("R2000")
    doc.layers.add("BytesXXXXX", color=2)
    doc.modelspace().add_line((0, 0), (1, 0), dxfattribs={"layer": "BytesXXXXX"})
    path = os.path.join(HERE, "host_r2000_cp1252_undefined.dxf")
    doc.saveas(path)
    with open(path, "rb") as f:
        data = f.read()
    with open(path, "wb") as f:
        f.write(data.replace(b"BytesXXXXX", b"Bytes\x81\x8d\x8f\x90\x9d"))


def r2000_dimstyle_names():
    # As a widely used open-source CAD program writes them: a dimension
    # style's text style by its name, and a block by a name no record has.
    doc = ezdxf.new("R2000")
    doc.modelspace().add_line((0, 0), (1, 0))
    path = os.path.join(HERE, "host_r2000_dimstyle_names.dxf")
    doc.saveas(path)
    with open(path, "rb") as f:
        data = f.read()
    head = b"AcDbDimStyleTableRecord\n  2\nStandard\n 70\n0\n"
    assert head in data
    data = data.replace(head, head + b"340\nStandard\n341\nNoSuchBlock\n", 1)
    with open(path, "wb") as f:
        f.write(data)


def r12_table_defaults():
    # Records by the names an R2000 drawing must have, with values of the
    # drawing's own: the upgrade to R2000 keeps them instead of the defaults.
    doc = ezdxf.new("R12")
    dim = doc.dimstyles.get("Standard")
    dim.dxf.dimasz = 7.5
    dim.dxf.dimtxt = 3.5
    doc.styles.get("Standard").dxf.font = "romans.shx"
    doc.linetypes.get("Continuous").dxf.description = "Our solid line"
    vport = doc.viewports.get("*Active")[0]
    vport.dxf.circle_sides = 2000
    vport.dxf.grid_spacing = (2.5, 2.5)
    doc.modelspace().add_line((0, 0), (1, 0))
    doc.saveas(os.path.join(HERE, "host_r12_table_defaults.dxf"))


FIXTURES = [r2000_blocks, r12_simple, r12_attribs_dims, r12_table_defaults, r2000_xdata, r2010_utf8, r2000_cp1251, r2000_big_block,
            r2000_double_byte, r2000_cp1252_undefined, r2000_dimstyle_names]

if __name__ == "__main__":
    # Names given on the command line: only those fixtures are written.
    wanted = set(sys.argv[1:])
    for make in FIXTURES:
        if not wanted or make.__name__ in wanted:
            make()
