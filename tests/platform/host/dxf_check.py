"""Independent check of a DXF file written by the host: opens it with ezdxf,
audits it, and prints one line per fact for the C++ test to compare.

Lines: "audit <errors> <fixes>", "version <ACADVER>", "layer <name> <flags> <color>",
"block <name> <xref 0|1> <entity count>", "entity <layout> <type> <layer>",
"group <name> <anonymous> <member types...>", "check <problem>" for structural faults
that ezdxf lets pass (duplicate handles, missing owners, group members without
reactors, negative polyline widths, new handles at or above $HANDSEED)."""
import sys

import ezdxf
from ezdxf import recover  # noqa: F401  (kept for diagnosing broken files by hand)


def decoded(s):
    try:
        return ezdxf.decode_dxf_unicode(s)
    except ValueError:
        return s


def raw_checks(path):
    with open(path, "rb") as f:
        lines = f.read().decode("latin-1").splitlines()
    tags = [(int(lines[i]), lines[i + 1].strip()) for i in range(0, len(lines) - 1, 2)]
    seed = 0
    for i, (c, v) in enumerate(tags):
        if c == 9 and v == "$HANDSEED":
            seed = int(tags[i + 1][1], 16)
    handles, owners = set(), []
    record, section = None, None
    for i, (c, v) in enumerate(tags):
        if c == 0:
            record = v
        if c == 2 and i > 0 and tags[i - 1] == (0, "SECTION"):
            section = v
        if section == "HEADER":
            continue
        if (c == 5 and record != "DIMSTYLE") or (c == 105 and record == "DIMSTYLE"):
            if v in handles:
                print("check duplicate handle", v)
            handles.add(v)
            if int(v, 16) >= seed:
                print("check handle", v, "not below $HANDSEED", hex(seed))
        if c == 330:
            owners.append((record, v))
    for rec, owner in owners:
        if owner != "0" and owner not in handles:
            print("check", rec, "owner", owner, "missing")


def main(path):
    doc = ezdxf.readfile(path)
    auditor = doc.audit()
    print("audit", len(auditor.errors), len(auditor.fixes))
    for e in auditor.errors:
        print("auditerror", str(e.message).replace("\n", " "))
    for f in auditor.fixes:
        print("auditfix", str(f.message).replace("\n", " "))
    print("version", doc.dxfversion)
    for layer in doc.layers:
        print("layer", decoded(layer.dxf.name), layer.dxf.flags, layer.dxf.color)
    for block in doc.blocks:
        name = block.name
        if name.lower() in ("*model_space", "*paper_space"):
            continue
        print("block", decoded(name), 1 if block.block.is_xref else 0, len(block))
    for layout_name, layout in (("model", doc.modelspace()), ("paper", doc.layout())):
        for e in layout:
            print("entity", layout_name, e.dxftype(), decoded(e.dxf.layer))
    for name, group in doc.groups:
        members = " ".join(sorted(e.dxftype() for e in group))
        print("group", name, 1 if group.dxf.unnamed else 0, members)

    # Structural checks of our own on the raw tags of the file.
    raw_checks(path)
    for name, group in doc.groups:
        for e in group:
            if group.dxf.handle not in (e.reactors.get() if e.reactors else []):
                print("check member", e.dxf.handle, "of group", name, "has no reactor")
    for e in doc.entitydb.values():
        if e.dxftype() == "LWPOLYLINE":
            for x, y, sw, ew, b in e.get_points("xyseb"):
                if sw < 0 or ew < 0:
                    print("check negative width in", e.dxf.handle)


if __name__ == "__main__":
    main(sys.argv[1])
