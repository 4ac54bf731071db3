#!/usr/bin/env bash
# Installs dependencies, builds, and runs every test: once plain, once under ASan + UBSan. With FUZZ=1
# in the environment it then runs every fuzz target for five minutes (scripts/fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFOLIVO_REQUIRE_APP=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DFOLIVO_SANITIZE=ON -DFOLIVO_REQUIRE_APP=ON
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 1200

if [ "${FUZZ:-0}" = 1 ]; then
    JOBS=$jobs scripts/fuzz.sh
fi
