#!/usr/bin/env bash
# Installs dependencies, builds once under ASan + UBSan at -O1 and runs every test there. The checks a
# sanitizer's allocator hides (glibc's malloc thresholds, the address-space limits of the JPEG XR decoder,
# xps_convert and the kit's harnesses) also run against a plain build of just the programs involved. With
# FUZZ=1 in the environment it then runs every fuzz target for five minutes (scripts/fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
jobs=$(nproc)
# A compiler cache, where one is installed, makes rebuilds of a clone cheap; nothing depends on it.
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFOLIVO_REQUIRE_APP=ON "${launcher[@]}"
cmake --build build -j "$jobs" --target test_common folivo-jpegxr-decoder xps_convert convert_image pdf_images pdf_to_images to_pdf
ctest --test-dir build --output-on-failure -R '^ProgramEntry\.'

# Line tables are all the sanitizers' reports need, and cheaper to build than full debug information.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" \
    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DFOLIVO_SANITIZE=ON -DFOLIVO_REQUIRE_APP=ON "${launcher[@]}"
cmake --build build-asan -j "$jobs"
FOLIVO_UNINSTRUMENTED_JPEGXR_DECODER="$PWD/build/Cadmel/folivo-jpegxr-decoder" \
    FOLIVO_UNINSTRUMENTED_XPS_CONVERT="$PWD/build/bench/xps_convert" \
    FOLIVO_UNINSTRUMENTED_CONVERT_IMAGE="$PWD/build/bench/convert_image" \
    FOLIVO_UNINSTRUMENTED_PDF_IMAGES="$PWD/build/bench/pdf_images" \
    FOLIVO_UNINSTRUMENTED_PDF_TO_IMAGES="$PWD/build/bench/pdf_to_images" \
    FOLIVO_UNINSTRUMENTED_TO_PDF="$PWD/build/bench/to_pdf" \
    ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 1200

if [ "${FUZZ:-0}" = 1 ]; then
    JOBS=$jobs scripts/fuzz.sh
fi
