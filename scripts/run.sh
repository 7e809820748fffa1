#!/usr/bin/env bash
# Sets up, builds everything and runs the host program on the sample drawing.
#   scripts/run.sh [DRAWING.dxf]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
drawing=${1:-tests/data/sample.dxf}
out=build/$(basename "${drawing%.*}").kestrava.dxf
exec build/app/kestrava "$drawing" --save "$out"
