#!/bin/bash
# The large-scan benchmark: a Letter page holding one 600-dpi scan (gray PNG, Group 4 TIFF, gray JPEG),
# converted through xps_convert on the PDF road, the page-description road and Extract Images (PNG),
# printing each run's result, pages, wall time and peak memory; then how much of the page the scan covers
# in the PDF (dark pixels of pdftoppm's rendering at 24 dpi; the scan is half black). mutool and xpstopdf,
# when installed, convert the same files as yardsticks.
#
# bench/compare_scans.sh BUILD_DIR [WORK_FOLDER]
set -euo pipefail
build=${1:?usage: compare_scans.sh BUILD_DIR [WORK_FOLDER]}
work=${2:-$(mktemp -d)}
"$build/bench/make_scan_document" "$work"

dark_share() {
    pdftoppm -r 24 -gray "$1" "$work/page" >/dev/null 2>&1 || { echo "unrendered"; return; }
    python3 - "$work"/page*.pgm <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
parts = data.split(maxsplit=4)
w, h = int(parts[1]), int(parts[2])
pixels = parts[4][-w * h:]
print("dark=%.2f" % (sum(1 for p in pixels if p < 128) / (w * h)))
PY
    rm -f "$work"/page*.pgm
}

for kind in png tif jpg; do
    in="$work/scan-$kind.xps"
    echo "== $kind"
    printf 'pdf:            '
    "$build/bench/xps_convert" "$in" "$work/$kind.pdf" || true
    printf '                '
    dark_share "$work/$kind.pdf"
    printf 'page-desc. pdf: '
    "$build/bench/xps_convert" --core-graphics "$in" "$work/$kind-cg.pdf" || true
    printf '                '
    dark_share "$work/$kind-cg.pdf"
    mkdir -p "$work/$kind-images"
    printf 'extract png:    '
    "$build/bench/xps_convert" --type 6 "$in" "$work/$kind-images" || true
    if command -v mutool >/dev/null; then
        printf 'mutool:         '
        /usr/bin/time -f 'wall=%es peak=%MkB' mutool convert -o "$work/$kind-mutool.pdf" "$in" 2>&1 | tail -1
    fi
    if command -v xpstopdf >/dev/null; then
        printf 'xpstopdf:       '
        /usr/bin/time -f 'wall=%es peak=%MkB' xpstopdf "$in" "$work/$kind-gxps.pdf" 2>&1 | tail -1
    fi
done
