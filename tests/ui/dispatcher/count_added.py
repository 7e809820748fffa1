#!/usr/bin/python3
"""Prints how many entities OUTPUT.dxf's model space holds beyond INPUT.dxf's,
and their types, as ezdxf (an independent reader) sees them.
Usage: count_added.py INPUT.dxf OUTPUT.dxf"""
import sys

import ezdxf

before = ezdxf.readfile(sys.argv[1])
after = ezdxf.readfile(sys.argv[2])
old = {e.dxf.handle for e in before.modelspace()}
new = sorted(e.dxftype() for e in after.modelspace() if e.dxf.handle not in old)
print("audit_errors=%d" % len(after.audit().errors))
print("new=" + ",".join(new))
