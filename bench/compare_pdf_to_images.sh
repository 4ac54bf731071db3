#!/usr/bin/env bash
# Compares pdf_to_images with pdftoppm on a 36-page document, side by side in one run: PNG and LZW TIFF at
# 150 and 600 dots per inch, one thread and several (pdftoppm then runs one process per page, each parsing
# the whole document). The two programs run in turn, ROUNDS times each; prints the median wall time of
# each, their ratio (ours / pdftoppm) and the peak memory of ours. Builds nothing.
#
# compare_pdf_to_images.sh BUILD_DIR [ROUNDS] [PAGES_AT_600] [DOCUMENT.pdf]
#
# The document: the first XPS file under $FOLIVO_CORPUS that converts, its pages repeated to 36; without
# one, the path-heavy document of make_path_document. Both go through xps_convert. PAGES_AT_600 (default
# 36) limits the pages rendered at 600 dots per inch; a DOCUMENT of 36 pages made before is used as it is.
set -euo pipefail

if [[ $# -lt 1 || $# -gt 4 ]]; then
    echo "usage: compare_pdf_to_images.sh BUILD_DIR [ROUNDS] [PAGES_AT_600] [DOCUMENT.pdf]" >&2
    exit 2
fi
bench="$1/bench"
rounds="${2:-3}"
pages600="${3:-36}"
source "$(dirname "$0")/require_built.sh"
require_built compare_pdf_to_images.sh "$bench" make_path_document xps_convert pdf_to_images
for tool in pdftoppm qpdf /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "compare_pdf_to_images.sh: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pdf="$work/doc.pdf"

# The 36-page document.
made=""
if [[ -n "${4:-}" ]]; then
    cp "$4" "$pdf"
    made="$4"
elif [[ -n "${FOLIVO_CORPUS:-}" && -d "$FOLIVO_CORPUS" ]]; then
    while IFS= read -r -d '' xps; do
        if "$bench/xps_convert" "$xps" "$work/one.pdf" >/dev/null 2>&1; then
            count=$(qpdf --show-npages "$work/one.pdf")
            copies=$(((36 + count - 1) / count))
            args=()
            for ((i = 0; i < copies; i++)); do args+=("$work/one.pdf"); done
            qpdf --empty --pages "${args[@]}" -- "$work/many.pdf"
            qpdf --empty --pages "$work/many.pdf" 1-36 -- "$pdf"
            made="$xps"
            break
        fi
    done < <(find "$FOLIVO_CORPUS" -type f \( -iname '*.xps' -o -iname '*.oxps' \) -print0 | sort -z)
fi
if [[ -z "$made" ]]; then
    "$bench/make_path_document" "$work/paths.xps" >/dev/null
    "$bench/xps_convert" "$work/paths.xps" "$pdf" >/dev/null
    made="make_path_document"
fi
echo "document: $made, $(qpdf --show-npages "$pdf") pages"
workers=$(($(nproc) > 2 ? $(nproc) - 1 : 1))

# Prints "wall_seconds peak_kb" of one run of the command.
measure() {
    /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    cat "$work/time"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

compare() { # FORMAT DPI LAST THREADS
    local format=$1 dpi=$2 last=$3 threads=$4 code=7 option=(-png)
    [[ $format == tiff ]] && code=10 && option=(-tiff -tiffcompression lzw)
    local ours=("$bench/pdf_to_images" --format "$code" --resolution "$dpi" --range 1 "$last")
    [[ $threads -gt 1 ]] && ours+=(--threads)
    : >"$work/a" && : >"$work/b"
    for ((r = 0; r < rounds; r++)); do
        rm -rf "$work/out" && mkdir "$work/out"
        measure "${ours[@]}" "$pdf" "$work/out" >>"$work/a"
        rm -rf "$work/out" && mkdir "$work/out"
        if [[ $threads -gt 1 ]]; then
            measure bash -c 'seq 1 "$1" | xargs -P "$2" -I{} pdftoppm "${@:5}" -r "$3" -f {} -l {} "$4" "$0/p"' \
                "$work/out" "$last" "$threads" "$dpi" "$pdf" "${option[@]}" >>"$work/b"
        else
            measure pdftoppm "${option[@]}" -r "$dpi" -f 1 -l "$last" "$pdf" "$work/out/p" >>"$work/b"
        fi
    done
    local a b peak
    a=$(cut -d' ' -f1 "$work/a" | median)
    b=$(cut -d' ' -f1 "$work/b" | median)
    peak=$(cut -d' ' -f2 "$work/a" | sort -n | tail -1)
    awk -v f="$format" -v d="$dpi" -v p="$last" -v t="$threads" -v a="$a" -v b="$b" -v m="$peak" 'BEGIN {
        printf "%-4s %3d dpi %2d pages threads=%d  ours %7.2f s  pdftoppm %7.2f s  ratio %.2f  peak %d kB\n",
            f, d, p, t, a, b, (b > 0 ? a / b : 0), m }'
}

for dpi in 150 600; do
    last=36
    [[ $dpi == 600 ]] && last=$pages600
    for format in png tiff; do
        for threads in 1 "$workers"; do
            compare "$format" "$dpi" "$last" "$threads"
        done
    done
done
