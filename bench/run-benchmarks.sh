#!/usr/bin/env bash
# Builds the benchmarks optimised, in a build folder of their own, and runs every one of them:
# the CPU-side parts and allocations per Execute, whole operations against the protocol floor,
# resident memory over 10,000 presses, and start-up to the window. BENCHMARKS.md quotes its
# output.
#
#   bench/run-benchmarks.sh          BENCH_BUILD_DIR (default build/bench)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BENCH_BUILD_DIR:-build/bench}

# Warnings are not errors here: at -O3 GCC 12's libstdc++ gives false -Wrestrict and
# -Warray-bounds warnings on string and vector code; the ci and asan presets keep -Werror.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSEL_BENCH=ON -DTESSEL_WERROR=OFF -DTESSEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target tessel_bench tessel_timing tessel_interrupted_timing tessel_memory tessel_startup tessel_register_bench -j "${BENCH_JOBS:-2}" >/dev/null

echo "== Machine"
uname -srmo
lscpu | grep -E '^(Model name|CPU\(s\)|Thread|Core|Socket|CPU max MHz|L2|L3)' || true
echo

echo "== CPU side (Google Benchmark); allocs_per_call counts operator new"
"$build/bench/tessel_bench" --benchmark_min_time=0.5
echo

echo "== Whole operations"
"$build/bench/tessel_timing" --page-write-ms 10
echo
"$build/bench/tessel_timing" --page-write-ms 0
echo

echo "== Interrupted cards: finishing and undoing"
"$build/bench/tessel_interrupted_timing" --page-write-ms 10
echo

echo "== Resident memory"
"$build/bench/tessel_memory"
"$build/bench/tessel_memory" --memo
echo

echo "== Start-up"
QT_QPA_PLATFORM=offscreen "$build/bench/tessel_startup" 2>/dev/null
echo

# PostgreSQL figures need TESSEL_TEST_POSTGRES: eval "$(.ci/postgres.sh start)" first.
echo "== Issuance register: recording one working card, exporting 100,000 rows"
"$build/bench/tessel_register_bench" --benchmark_min_time=2
