#!/usr/bin/env bash
# Installs dependencies, builds, and starts the viewer on FILE or on the sample document the build makes.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFOLIVO_REQUIRE_APP=ON
cmake --build build -j "$(nproc)" --target folivo folivo_sample

file="${1:-build/app/Folivo Sample.xps}"
exec build/app/folivo "$file"
