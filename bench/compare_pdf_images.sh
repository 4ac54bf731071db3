#!/usr/bin/env bash
# Extracts the images of a 500-image PDF with the kit's extractor (bench/pdf_images) and with poppler's
# pdfimages (PNG output, as ours), side by side, and prints both times and their ratio.
#
# bench/compare_pdf_images.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/make_image_document" "$work/images.pdf"
mkdir "$work/ours" "$work/poppler"
ours=$("$build/bench/pdf_images" --format 7 "$work/images.pdf" "$work/ours")
start=$(date +%s%N)
pdfimages -png "$work/images.pdf" "$work/poppler/img"
poppler_ms=$(( ($(date +%s%N) - start) / 1000000 ))
echo "ours:      $ours"
echo "pdfimages: images=$(ls "$work/poppler" | wc -l) wall_ms=$poppler_ms"
ours_ms=$(sed -n 's/.*wall_ms=\([0-9]*\).*/\1/p' <<<"$ours")
awk -v a="$ours_ms" -v b="$poppler_ms" 'BEGIN { printf "ratio ours/pdfimages: %.2f\n", (b > 0 ? a / b : 0) }'
