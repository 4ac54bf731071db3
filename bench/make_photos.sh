#!/usr/bin/env bash
# Makes COUNT photo-like JPEG files of 4000 x 3000 pixels (12 megapixels) in FOLDER as photo0.jpg and on:
# plasma fractals enlarged, with a little noise for the grain of a photograph, five different ones repeated,
# made by ImageMagick.
#
# make_photos.sh FOLDER [COUNT]
set -euo pipefail

if [[ $# -lt 1 || $# -gt 2 ]]; then
    echo "usage: make_photos.sh FOLDER [COUNT]" >&2
    exit 2
fi
folder="$1"
count="${2:-100}"
# The real ImageMagick, not a wrapper that may stand before it on the PATH.
magick=/usr/bin/convert
[[ -x "$magick" ]] || { echo "make_photos.sh: $magick is missing" >&2; exit 1; }
mkdir -p "$folder"
for ((i = 0; i < 5 && i < count; i++)); do
    "$magick" -seed $((i + 1)) -size 1000x750 plasma:fractal -resize 4000x3000! -attenuate 0.4 +noise Gaussian \
        -quality 92 "$folder/photo$i.jpg"
done
for ((i = 5; i < count; i++)); do
    cp "$folder/photo$((i % 5)).jpg" "$folder/photo$i.jpg"
done
