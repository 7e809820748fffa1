"""Independent check of a DXF file written by the host: opens it with ezdxf,
audits it, and prints one line per fact for the C++ test to compare.

Lines: "audit <errors> <fixes>", "version <ACADVER>", "layer <name> <flags> <color>",
"block <name> <xref 0|1> <entity count>", "entity <layout> <type> <layer>",
"invisible <layout> <type>", "truecolor <type> <RRGGBB>", "attrib <tag> <text>",
"xdata <type> <appid> <values>", "xdict <type> <entries>", "dimension <type> <block> <defining points>",
"group <name> <anonymous> <member types...>", "check <problem>" for structural faults
that ezdxf lets pass (duplicate handles, missing owners, group members without
reactors, negative polyline widths, new handles at or above $HANDSEED)."""
import re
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
    if tags and tags[0] == (0, "SECTION"):
        version = next((tags[i + 1][1] for i, (c, v) in enumerate(tags) if c == 9 and v == "$ACADVER"), "")
        if version >= "AC1015":
            structure_checks(records(tags))


def records(tags):
    """(section, type, tags) of every record outside the HEADER."""
    out, section, cur = [], None, None
    for i, (c, v) in enumerate(tags):
        if c == 2 and i > 0 and tags[i - 1] == (0, "SECTION"):
            section = v
            continue
        if c == 0:
            cur = [section, v, []]
            out.append(cur)
        elif cur is not None:
            cur[2].append((c, v))
    return [r for r in out if r[0] not in (None, "HEADER") and r[1] not in ("SECTION", "ENDSEC", "EOF")]


def structure_checks(recs):
    """What CAD programs need of an R2000-or-later file beyond what ezdxf repairs quietly."""
    def first(tags, code):
        return next((v for c, v in tags if c == code), None)

    # Every entity and object names its owner (only the root dictionary may say 0).
    root = None
    for section, kind, tags in recs:
        if section in ("ENTITIES", "BLOCKS", "OBJECTS") and kind not in ("ENDTAB",):
            owner = [v for c, v in tags if c == 330]
            if not owner:
                print("check", kind, first(tags, 5), "has no owner")
            if section == "OBJECTS" and root is None:
                root = tags
    # The tables and records every drawing of this version carries.
    names = {}
    table = None
    for section, kind, tags in recs:
        if section != "TABLES":
            continue
        if kind == "TABLE":
            table = first(tags, 2)
            names.setdefault(table, set())
        elif kind != "ENDTAB" and table:
            names[table].add((first(tags, 2) or "").upper())
    required = {"VPORT": {"*ACTIVE"}, "LTYPE": {"BYBLOCK", "BYLAYER", "CONTINUOUS"}, "LAYER": {"0"},
                "STYLE": {"STANDARD"}, "VIEW": set(), "UCS": set(), "APPID": {"ACAD"},
                "DIMSTYLE": {"STANDARD"}, "BLOCK_RECORD": {"*MODEL_SPACE", "*PAPER_SPACE"}}
    for t, want in required.items():
        if t not in names:
            print("check table", t, "missing")
        elif not want <= names[t]:
            print("check table", t, "lacks", sorted(want - names[t]))
    by_handle = {first(tags, 5): (kind, tags) for section, kind, tags in recs if section == "OBJECTS"}
    root_keys = dict(zip([v for c, v in root if c == 3], [v for c, v in root if c in (350, 360)])) if root else {}
    if "ACAD_GROUP" not in root_keys:
        print("check root dictionary has no ACAD_GROUP")
    classes = {first(tags, 1) for section, kind, tags in recs if section == "CLASSES"}
    if any(kind == "WIPEOUT" for section, kind, tags in recs):
        for c in ("WIPEOUT", "WIPEOUTVARIABLES"):
            if c not in classes:
                print("check class", c, "missing")
        vars_ = by_handle.get(root_keys.get("ACAD_WIPEOUT_VARS"))
        if not vars_ or vars_[0] != "WIPEOUTVARIABLES":
            print("check wipeout variables dictionary entry missing")
    # Groups: in ACAD_GROUP, anonymous ones under "*A<n>" with flag 70 = 1.
    groups = by_handle.get(root_keys.get("ACAD_GROUP"))
    if groups:
        gtags = groups[1]
        for key, h in zip([v for c, v in gtags if c == 3], [v for c, v in gtags if c in (350, 360)]):
            g = by_handle.get(h)
            if not g or g[0] != "GROUP":
                print("check group entry", key, "is not a group")
            elif first(g[1], 70) == "1" and not re.fullmatch(r"\*A[0-9]+", key):
                print("check anonymous group named", key)
    # No negative widths anywhere a polyline keeps one.
    for section, kind, tags in recs:
        if kind in ("LWPOLYLINE", "POLYLINE", "VERTEX"):
            for c, v in tags:
                if c in (40, 41, 43) and float(v) < 0:
                    print("check negative width", c, v, "in", kind, first(tags, 5))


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
            if e.dxf.get("invisible", 0):
                print("invisible", layout_name, e.dxftype())
            for appid in sorted(e.xdata.data.keys()) if e.xdata else []:
                print("xdata", e.dxftype(), appid, " ".join(str(t.value) for t in e.get_xdata(appid)))
            if e.has_extension_dict:
                print("xdict", e.dxftype(), len(e.get_extension_dict()))
            if e.dxf.hasattr("true_color"):
                print("truecolor", e.dxftype(), "%06X" % e.dxf.true_color)
        for e in layout.query("INSERT"):
            for a in e.attribs:
                print("attrib", a.dxf.tag, a.dxf.text)
        for e in layout.query("DIMENSION"):
            points = []
            for name in ("defpoint", "defpoint2", "defpoint3", "defpoint4", "defpoint5", "text_midpoint"):
                p = e.dxf.get(name)
                points.append("-" if p is None else "%g,%g" % (p[0], p[1]))
            print("dimension", e.dxf.dimtype & 7, e.dxf.geometry, " ".join(points))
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
