#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang in a build folder of their own and runs each for a
# bounded time, starting from the seed corpus in fuzz/corpus/<harness>/. Exits non-zero when a
# harness finds a crash, a sanitizer report, a broken promise or a hang; the input that did it
# is left in the artifacts folder.
#
#   fuzz/run-fuzzers.sh [seconds per harness, default 60]
#   FUZZ_BUILD_DIR (default build/fuzz), CXX (default clang++-14 or clang++)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
build=${FUZZ_BUILD_DIR:-build/fuzz}
cxx=${CXX:-$(command -v clang++-14 || command -v clang++ || true)}
[ -n "$cxx" ] || { echo "run-fuzzers: clang++ not found" >&2; exit 2; }
harnesses=(frame_receiver_fuzzer card_replies_fuzzer)

cmake -S . -B "$build" -G Ninja \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTESSEL_FUZZ=ON -DTESSEL_WERROR=ON -DTESSEL_BUILD_WINDOW=OFF -DTESSEL_BUILD_TESTS=OFF -DTESSEL_BENCH=OFF >/dev/null
cmake --build "$build" --target "${harnesses[@]}" -j "${FUZZ_JOBS:-2}"

status=0
for harness in "${harnesses[@]}"; do
  name=${harness%_fuzzer}
  # New inputs go to a working corpus; the committed seeds are only read.
  work="$build/corpus/$name"
  artifacts="$build/artifacts/$name/"
  mkdir -p "$work" "$artifacts"
  echo "+ $harness for ${seconds}s"
  if ! "$build/fuzz/$harness" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$artifacts" "$work" "fuzz/corpus/$name" \
        >"$build/$name.log" 2>&1; then
    echo "run-fuzzers: $harness failed; see $build/$name.log and $artifacts" >&2
    tail -n 40 "$build/$name.log" >&2
    status=1
  else
    grep -E '^stat::(number_of_executed_units|peak_rss_mb)|^#[0-9]+.*DONE' "$build/$name.log" || true
  fi
done
exit $status
