#!/usr/bin/env bash
# Compares convert_image with ImageMagick's convert, side by side in one run: PHOTOS photos of 4000 x 3000
# pixels (12 megapixels) to JPEG at half size with sharpening, one process per photo for each program.
# The two programs run in turn over all photos, ROUNDS times each; prints the best and median total wall and
# CPU (user + system) times of each, their ratios (ours / convert) and the largest peak memory of one run of
# each. Builds nothing.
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

# Runs one program over every photo; prints "total_wall_ms total_cpu_ms largest_peak_kb".
run_all() {
    local program=$1 wall=0 cpu=0 peak=0 e u s kb
    for ((i = 0; i < photos; i++)); do
        if [[ $program == ours ]]; then
            /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$bench/convert_image" --format 4 --width 50 \
                --height 50 --unit 1 --fit 2 --sharpen "$work/in/photo$i.jpg" "$work/ours/photo$i.jpg" >/dev/null
        else
            /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$magick" "$work/in/photo$i.jpg" -resize 50% \
                -unsharp 0x1.7+0.25+0 -quality 85 "$work/magick/photo$i.jpg"
        fi
        read -r e u s kb <"$work/time"
        wall=$(echo "$wall + $e * 1000" | bc)
        cpu=$(echo "$cpu + ($u + $s) * 1000" | bc)
        ((kb > peak)) && peak=$kb
    done
    echo "${wall%.*} ${cpu%.*} $peak"
}

source "$(dirname "$0")/compare_stats.sh"
names=(convert_image convert) wall=("" "") cpu=("" "") rss=(0 0)
for ((r = 0; r < rounds; r++)); do
    for k in 0 1; do
        read -r w c p < <(run_all "$([[ $k == 0 ]] && echo ours || echo magick)")
        wall[$k]+="$w "
        cpu[$k]+="$c "
        ((p > rss[k])) && rss[$k]=$p
    done
done
echo "check: $(identify -format '%wx%h %[colorspace]' "$work/ours/photo0.jpg") ours," \
    "$(identify -format '%wx%h' "$work/magick/photo0.jpg") convert"
print_programs
echo "wall ratio (ours / convert): $(ratio "${wall[0]}" "${wall[1]}")"
echo "cpu ratio (ours / convert): $(ratio "${cpu[0]}" "${cpu[1]}")"
