#!/usr/bin/env bash
# Sets up, builds and runs every test.
#   scripts/test.sh            normal build, then a short run of each fuzz target
#   scripts/test.sh asan       AddressSanitizer + UBSan build
#   scripts/test.sh tsan       ThreadSanitizer build
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-plain}
bash scripts/setup.sh
opts=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
case "$mode" in
  plain) dir=build ;;
  asan)  dir=build-asan; opts+=(-DKESTRAVA_ASAN=ON) ;;
  tsan)  dir=build-tsan; opts+=(-DKESTRAVA_TSAN=ON) ;;
  *) echo "usage: scripts/test.sh [plain|asan|tsan]" >&2; exit 2 ;;
esac
cmake -S . -B "$dir" "${opts[@]}" >/dev/null
cmake --build "$dir" -j "$(nproc)"
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)"
if [ "$mode" = plain ]; then
  bash scripts/fuzz.sh --ci
fi
