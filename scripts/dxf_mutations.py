#!/usr/bin/python3
"""Saves of damaged drawings: each host_*.dxf fixture of tests/data is damaged
in one place at a time (a pair dropped, a group code or a value changed, a
record written twice), loaded and saved by the host program, and the saved
file is read back with ezdxf (readfile, then audit). A load may refuse a file;
a load that goes through must save a file ezdxf reads and audits clean.

  scripts/dxf_mutations.py KESTRAVA [--per-file N] [--seed S] [--keep DIR] [--jobs J]

Prints the counts and one line per saved file ezdxf rejects or whose audit
finds errors; with --keep, the damaged input of each such case is written to
DIR. Exit status 1 when there is any such case. Run it under /usr/bin/python3,
where Debian's ezdxf is."""
import argparse
import glob
import multiprocessing
import os
import random
import subprocess
import sys
import tempfile

import ezdxf

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "tests", "data")
VALUES = ["", "0", "1", "-1", "2", "256", "99999999999", "1e400", "nan", "abc", "FFFF", "0.5", "AcDbEntity",
          "LINE", "SEQEND", "ENDSEC", "*Model_Space", "{ACAD_REACTORS", "}"]
CODES = ["0", "2", "5", "8", "9", "10", "20", "62", "67", "70", "100", "330", "1001"]


def pairs_of(text):
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    return [[lines[i], lines[i + 1]] for i in range(0, len(lines) - 1, 2)]


def join(pairs):
    return "".join(c + "\n" + v + "\n" for c, v in pairs)


def mutate(pairs, rnd):
    """One damage: the pairs changed and a short description."""
    pairs = [list(p) for p in pairs]
    i = rnd.randrange(len(pairs))
    kind = rnd.choice(["drop", "code", "value", "value", "duplicate"])
    if kind == "drop":
        what = "drop pair %d (%s %s)" % (i, pairs[i][0].strip(), pairs[i][1][:20])
        del pairs[i]
    elif kind == "code":
        new = rnd.choice(CODES)
        what = "pair %d code %s -> %s" % (i, pairs[i][0].strip(), new)
        pairs[i][0] = new
    elif kind == "value":
        new = rnd.choice(VALUES + [rnd.choice(pairs)[1]])
        what = "pair %d (%s) value %r -> %r" % (i, pairs[i][0].strip(), pairs[i][1][:20], new[:20])
        pairs[i][1] = new
    else:
        starts = [k for k, p in enumerate(pairs) if p[0].strip() == "0"]
        k = rnd.randrange(len(starts) - 1)
        a, b = starts[k], starts[k + 1]
        what = "record at pair %d (%s) written twice" % (a, pairs[a][1])
        pairs[b:b] = pairs[a:b]
    return pairs, what


def check(job):
    kestrava, fixture, index, seed = job
    rnd = random.Random("%s/%d/%d" % (os.path.basename(fixture), index, seed))
    with open(fixture, "rb") as f:
        text = f.read().decode("latin-1").replace("\r\n", "\n")
    pairs, what = mutate(pairs_of(text), rnd)
    damaged = join(pairs).encode("latin-1")
    with tempfile.TemporaryDirectory() as tmp:
        src, out = os.path.join(tmp, "in.dxf"), os.path.join(tmp, "out.dxf")
        script = os.path.join(tmp, "empty.scr")
        with open(src, "wb") as f:
            f.write(damaged)
        open(script, "w").close()
        r = subprocess.run([kestrava, "--script", script, "--save", out, src], capture_output=True, timeout=60)
        if r.returncode < 0 or r.returncode > 1:
            return ("crash", fixture, what, "exit %d" % r.returncode, damaged)
        if r.returncode != 0 or not os.path.exists(out):
            return ("refused", fixture, what, "", damaged)
        try:
            doc = ezdxf.readfile(out)
        except Exception as e:  # ezdxf refuses the saved file
            return ("rejected", fixture, what, "%s: %s" % (type(e).__name__, str(e)[:200]), damaged)
        try:
            auditor = doc.audit()
        except Exception as e:
            return ("rejected", fixture, what, "audit %s: %s" % (type(e).__name__, str(e)[:200]), damaged)
        if auditor.has_errors:
            return ("audit", fixture, what, "; ".join(str(x.message)[:120] for x in auditor.errors[:3]), damaged)
        return ("clean", fixture, what, "", damaged)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("kestrava")
    ap.add_argument("--per-file", type=int, default=200)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--keep")
    ap.add_argument("--jobs", type=int, default=4)
    args = ap.parse_args()
    fixtures = sorted(glob.glob(os.path.join(DATA, "host_*.dxf")))
    jobs = [(os.path.abspath(args.kestrava), f, i, args.seed) for f in fixtures for i in range(args.per_file)]
    counts = {}
    bad = 0
    with multiprocessing.Pool(args.jobs) as pool:
        for n, (result, fixture, what, detail, damaged) in enumerate(pool.imap(check, jobs)):
            counts[result] = counts.get(result, 0) + 1
            if result in ("crash", "rejected", "audit"):
                bad += 1
                name = "%s_%d" % (os.path.basename(fixture)[:-4], n)
                print("%s %s: %s: %s" % (result, name, what, detail))
                if args.keep:
                    os.makedirs(args.keep, exist_ok=True)
                    with open(os.path.join(args.keep, name + ".dxf"), "wb") as f:
                        f.write(damaged)
    saved = sum(v for k, v in counts.items() if k != "refused" and k != "crash")
    print("mutations %d, refused %d, saved %d, rejected by ezdxf %d, audit errors %d, crashes %d" % (
        len(jobs), counts.get("refused", 0), saved, counts.get("rejected", 0), counts.get("audit", 0),
        counts.get("crash", 0)))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
