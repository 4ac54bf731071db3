#!/usr/bin/env bash
# Compares convert_image with ImageMagick's convert, side by side in one run: PHOTOS photos of 4000 x 3000
# pixels (12 megapixels) to JPEG at half size with sharpening, one process per photo for each program.
# The two programs run in turn over all photos, ROUNDS times each; prints the median total wall time of each,
# their ratio (ours / convert) and the largest peak memory of one run of each. Builds nothing.
#
# compare_convert_image.sh BUILD_DIR [PHOTOS] [ROUNDS]
#
# The photos are made by make_photos.sh in a temporary folder that is removed at the end.
set -euo pipefail

if [[ $# -lt 1 || $# -gt 3 ]]; then
    echo "usage: compare_convert_image.sh BUILD_DIR [PHOTOS] [ROUNDS]" >&2
    exit 2
fi
bench="$1/bench"
photos="${2:-100}"
rounds="${3:-1}"
source "$(dirname "$0")/require_built.sh"
require_built compare_convert_image.sh "$bench" convert_image
# The real ImageMagick, not a wrapper that may stand before it on the PATH.
magick=/usr/bin/convert
for tool in "$magick" /usr/bin/time; do
    [[ -x "$tool" ]] || { echo "compare_convert_image.sh: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/ours" "$work/magick"
"$(dirname "$0")/make_photos.sh" "$work/in" "$photos"
echo "photos: $photos of $(identify -format '%wx%h' "$work/in/photo0.jpg")"

# Runs one program over every photo; prints "total_wall_seconds largest_peak_kb".
run_all() {
    local program=$1 total=0 peak=0 wall kb
    for ((i = 0; i < photos; i++)); do
        if [[ $program == ours ]]; then
            /usr/bin/time -f '%e %M' -o "$work/time" "$bench/convert_image" --format 4 --width 50 --height 50 \
                --unit 1 --fit 2 --sharpen "$work/in/photo$i.jpg" "$work/ours/photo$i.jpg" >/dev/null
        else
            /usr/bin/time -f '%e %M' -o "$work/time" "$magick" "$work/in/photo$i.jpg" -resize 50% \
                -unsharp 0x1.7+0.25+0 -quality 85 "$work/magick/photo$i.jpg"
        fi
        read -r wall kb <"$work/time"
        total=$(echo "$total + $wall" | bc)
        ((kb > peak)) && peak=$kb
    done
    echo "$total $peak"
}

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

ours_times=() magick_times=() ours_peak=0 magick_peak=0
for ((r = 0; r < rounds; r++)); do
    read -r t p < <(run_all ours)
    ours_times+=("$t")
    ((p > ours_peak)) && ours_peak=$p
    read -r t p < <(run_all magick)
    magick_times+=("$t")
    ((p > magick_peak)) && magick_peak=$p
done
ours=$(printf '%s\n' "${ours_times[@]}" | median)
theirs=$(printf '%s\n' "${magick_times[@]}" | median)
echo "check: $(identify -format '%wx%h %[colorspace]' "$work/ours/photo0.jpg") ours," \
    "$(identify -format '%wx%h' "$work/magick/photo0.jpg") convert"
printf 'convert_image: %ss peak %s KB\nconvert:       %ss peak %s KB\nratio (ours / convert): %s\n' \
    "$ours" "$ours_peak" "$theirs" "$magick_peak" "$(echo "scale=3; $ours / $theirs" | bc)"
