#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang in build-fuzz and runs each one from the seed corpus
# that make_fuzz_seeds writes: FUZZ_SECONDS each (300 by default), three at a time. Prints the
# executions of every target; fails when a target reports a finding (kept under build-fuzz/fuzz-run/).
# The inputs of a target are limited to two minutes and 2 GB each.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-300}
jobs=${JOBS:-$(nproc)}

FUZZ=1 scripts/deps.sh

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DFOLIVO_FUZZ=ON -DFOLIVO_TESTS=OFF
cmake --build build-fuzz -j "$jobs" --target fuzz_all

run=build-fuzz/fuzz-run
rm -rf "$run"
mkdir -p "$run"
build-fuzz/fuzz/make_fuzz_seeds "$run/seeds"

export UBSAN_OPTIONS=print_stacktrace=1
fuzz_one() {
    local target=$1 run=$2 seconds=$3
    mkdir -p "$run/corpus/$target" "$run/findings/$target"
    "build-fuzz/fuzz/$target" -max_total_time="$seconds" -timeout=120 -rss_limit_mb=2048 \
        -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$run/findings/$target/" \
        "$run/corpus/$target" "$run/seeds/$target" >"$run/$target.log" 2>&1
}
export -f fuzz_one

targets=$(cd build-fuzz/fuzz && ls -- *_fuzzer)
status=0
printf '%s\n' $targets | xargs -P 3 -I{} bash -c 'fuzz_one "$@"' _ {} "$run" "$seconds" || status=1

# Crashes, leaks, timeouts and out-of-memory inputs are findings; inputs slower than ten seconds are
# only listed.
for target in $targets; do
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$run/$target.log")
    slowest=$(sed -n 's/^stat::slowest_unit_time_sec: *//p' "$run/$target.log")
    slow=$(find "$run/findings/$target" -name 'slow-unit-*' | wc -l)
    if [ -n "$(find "$run/findings/$target" -type f ! -name 'slow-unit-*')" ] || [ -z "$executions" ]; then
        echo "$target: FINDING, see $run/$target.log and $run/findings/$target/"
        status=1
    else
        echo "$target: ${executions} executions in ${seconds} s, no finding (slowest input ${slowest} s," \
            "${slow} slow inputs kept)"
    fi
done
exit $status
