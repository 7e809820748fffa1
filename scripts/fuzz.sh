#!/usr/bin/env bash
# Builds the libFuzzer targets (clang 14, AddressSanitizer and UBSan) in
# build-fuzz/ and runs each on a corpus seeded from the fixtures in tests/data.
#   scripts/fuzz.sh [SECONDS]   run each target for SECONDS (default 60); the
#                               corpus in build-fuzz/corpus/ grows from run to run
#   scripts/fuzz.sh --ci        run each target for a fixed number of inputs from
#                               the seeds alone (a quick check for CI)
# An input that crashes, trips a sanitizer, breaks a target's check, runs over
# 10 s or takes more than 2 GB stops that target and is written to
# build-fuzz/artifacts/; the other targets still run and the script ends with
# status 1. Reproduce one with build-fuzz/fuzz/TARGET FILE; shrink it with
# build-fuzz/fuzz/TARGET -minimize_crash=1 -max_total_time=60 FILE.
set -euo pipefail
cd "$(dirname "$0")/.."

ci=0
seconds=60
case "${1:-}" in
  --ci) ci=1 ;;
  '') ;;
  *[!0-9]*) echo "usage: scripts/fuzz.sh [SECONDS|--ci]" >&2; exit 2 ;;
  *) seconds=$1 ;;
esac

bash scripts/setup.sh
dir=build-fuzz
CC=clang-14 CXX=clang++-14 cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRAVA_FUZZ=ON >/dev/null
targets=(fuzz_dxf fuzz_settings fuzz_ini fuzz_script)
cmake --build "$dir" -j "$(nproc)" --target "${targets[@]}"

# Seeds of each target: files or folders under tests/data.
seeds_of() {
  case "$1" in
    fuzz_dxf) ls tests/data/*.dxf ;;
    fuzz_settings) ls tests/data/fuzz/settings/* ;;
    fuzz_ini) ls tests/data/fuzz/ini/* ;;
    fuzz_script) ls tests/data/fuzz/script/* ;;
  esac
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
common=(-timeout=10 -rss_limit_mb=2048 -print_final_stats=1)

mkdir -p "$dir/artifacts" "$dir/logs"
# The targets' scratch files: a target stopped by a finding leaves its folder
# behind, here rather than in /tmp.
rm -rf "$dir/tmp"
mkdir -p "$dir/tmp"
export TMPDIR="$PWD/$dir/tmp"
status=0
for t in "${targets[@]}"; do
  if [ $ci -eq 1 ]; then
    corpus="$dir/ci-corpus/$t"
    rm -rf "$corpus"
  else
    corpus="$dir/corpus/$t"
  fi
  mkdir -p "$corpus"
  # The seeds are copied: the fuzzer adds to its corpus folder, never to tests/data.
  seeds_of "$t" | while read -r f; do cp -n "$f" "$corpus/"; done
  opts=("${common[@]}" -artifact_prefix="$dir/artifacts/$t-")
  dict="fuzz/${t#fuzz_}.dict"
  [ -f "$dict" ] && opts+=(-dict="$dict")
  [ "$t" = fuzz_dxf ] && opts+=(-max_len=65536)
  if [ $ci -eq 1 ]; then
    opts+=(-runs=500 -seed=1)
  else
    opts+=(-max_total_time="$seconds")
  fi
  log="$dir/logs/$t.log"
  start=$(date +%s)
  if "$dir/fuzz/$t" "${opts[@]}" "$corpus" >"$log" 2>&1; then
    echo "fuzz: $t ok ($(( $(date +%s) - start )) s, $(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?') inputs)"
  else
    status=1
    echo "fuzz: $t FAILED (log: $log)" >&2
    tail -n 60 "$log" >&2
  fi
done
exit $status
