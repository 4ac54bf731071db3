#!/usr/bin/env bash
# Compares page images with reference images as the shared render-diff tool compares a PDF's pages: both
# blurred by sigma 1 pixel, then a pixel differs when any channel differs by more than 20%. Takes the
# pages xps_render wrote (PREFIX-N.png) instead of a PDF.
#
# render_diff_png.sh PREFIX REFDIR NAME
# Prints "page N: diff_pct=X" for each REFDIR/NAME-N.png and "worst_page_diff_pct=X"; exits 1 when a page
# is missing. Needs ImageMagick.
set -u
if [[ $# -ne 3 ]]; then
    echo "usage: render_diff_png.sh PREFIX REFDIR NAME" >&2
    exit 2
fi
prefix=$1 refdir=$2 name=$3
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
worst=0 status=0
for ref in "$refdir/$name"-*.png; do
    i=${ref##*-}
    i=${i%.png}
    page="$prefix-$i.png"
    if [[ ! -f "$page" ]]; then
        echo "page $i: missing"
        status=1
        continue
    fi
    size=$(identify -format '%wx%h' "$ref")
    convert "$ref" -blur 0x1 "$t/r.png"
    convert "$page" -resize "$size!" -blur 0x1 "$t/c.png"
    differing=$(compare -fuzz 20% -metric AE "$t/c.png" "$t/r.png" null: 2>&1 | awk '{print $1}')
    total=$(identify -format '%[fx:w*h]' "$ref")
    pct=$(awk -v a="$differing" -v b="$total" 'BEGIN { printf "%.3f", 100 * a / b }')
    echo "page $i: diff_pct=$pct"
    worst=$(awk -v a="$pct" -v b="$worst" 'BEGIN { print (a > b) ? a : b }')
done
echo "worst_page_diff_pct=$worst"
exit $status
