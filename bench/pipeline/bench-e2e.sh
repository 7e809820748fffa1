#!/bin/sh
# End to end against GEOS: `kestrava DRAWING.dxf` (load, the three stages,
# save) and geos_areas DRAWING.dxf (load with the same reader, node,
# polygonize, coverage union; one thread) on the same drawings, each timed as
# a whole process by /usr/bin/time -v (wall seconds and peak memory).
#
#   bench/pipeline/bench-e2e.sh [BUILD_DIR [RUNS]]
#
# BUILD_DIR (default: build) holds app/kestrava, app/libkestrava_plugin.so and
# bench/pipeline/geos_areas/geos_areas (cmake --build BUILD_DIR --target
# kestrava kestrava_plugin geos_areas). RUNS (default 3) runs of each program
# on each drawing, alternating; the median wall time is compared. The
# drawings (10,000 and 100,000 random segments of length 4 at constant
# density, a 300 x 300 grid of unit squares) are written by
# make_segments.py with /usr/bin/python3 and python3-ezdxf into a temporary
# folder that is removed at the end. Each kestrava run gets an empty
# application-data folder.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
runs=${2:-3}
case $runs in '' | *[!0-9]*) echo "RUNS must be a number" >&2; exit 2 ;; esac
kestrava=$build/app/kestrava
geos=$build/bench/pipeline/geos_areas/geos_areas
for program in "$kestrava" "$geos" /usr/bin/time /usr/bin/python3; do
    [ -x "$program" ] || { echo "missing: $program" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrava-e2e.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

echo "writing the drawings into $work"
/usr/bin/python3 "$here/make_segments.py" random 10000 "$work/random10k.dxf"
/usr/bin/python3 "$here/make_segments.py" random 100000 "$work/random100k.dxf"
/usr/bin/python3 "$here/make_segments.py" grid 300 "$work/grid300.dxf"

# timed LOG PROGRAM ARGS...: runs the program under /usr/bin/time -v; its
# output goes to LOG.out, the timing to LOG.time; prints "seconds peak_kb".
timed() {
    log=$1
    shift
    /usr/bin/time -v -o "$log.time" "$@" >"$log.out" 2>&1 || { echo "failed: $*" >&2; cat "$log.out" >&2; exit 1; }
    awk -F': ' '
        /Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; ++i) s = s * 60 + p[i] }
        /Maximum resident set size/ { kb = $2 }
        END { printf "%.2f %d\n", s, kb }' "$log.time"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '%-14s %9s %9s %11s %11s %7s  %s\n' drawing kestrava_s geos_s kestrava_MB geos_MB ratio "outlines (kestrava / GEOS)"
for name in random10k random100k grid300; do
    : >"$work/k.times"
    : >"$work/g.times"
    i=0
    while [ "$i" -lt "$runs" ]; do
        appdata=$(mktemp -d "$work/appdata.XXXXXX")
        APPDATA=$appdata timed "$work/k" "$kestrava" "$work/$name.dxf" >>"$work/k.times"
        rm -rf "$appdata"
        timed "$work/g" "$geos" "$work/$name.dxf" >>"$work/g.times"
        i=$((i + 1))
    done
    ks=$(cut -d' ' -f1 "$work/k.times" | median)
    gs=$(cut -d' ' -f1 "$work/g.times" | median)
    km=$(cut -d' ' -f2 "$work/k.times" | median)
    gm=$(cut -d' ' -f2 "$work/g.times" | median)
    # "Saved ... (N entities added)": one closed outline per entity with the default settings.
    kn=$(sed -n 's/.*(\([0-9]*\) entit.*/\1/p' "$work/k.out" | tail -n 1)
    gn=$(awk '/^lines/ { print $8 " (" $10 " holes)" }' "$work/g.out")
    printf '%-14s %9.2f %9.2f %11.0f %11.0f %7.3f  %s / %s\n' "$name" "$ks" "$gs" "$(awk -v k="$km" 'BEGIN { print k / 1024 }')" "$(awk -v k="$gm" 'BEGIN { print k / 1024 }')" \
        "$(awk -v a="$ks" -v b="$gs" 'BEGIN { print (b > 0) ? a / b : 0 }')" "$kn" "$gn"
done
echo "ratio = kestrava / GEOS (median wall seconds); the goal is at most 0.333 now, 0.1 in the end"
