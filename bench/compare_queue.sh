#!/usr/bin/env bash
# Times the conversion to PDF with and without the helper thread of the cairo command queue (xps_convert,
# and xps_convert --no-helper-thread, which makes every cairo call on the converting thread), in turn in
# every round, on documents of long paths and on the path-heavy document:
#   polygons-3   3 pages of 2,000 random polygons of 2,500 corners each (make_long_path_document polygons);
#   geometry-N   N pages that each fill one 5,000-segment geometry 400 times (make_long_path_document
#                geometry), N = 5, 20 and 40 unless page counts are given;
#   paths-36     the 36 pages of 600,000 small polygons that make_path_document writes.
# For each document and each way it prints the best and median wall and CPU times and the median and
# highest peak memory over the rounds (the peak moves from run to run with the threads' timing), then the
# median over the rounds of the ratios helper / no helper of wall time, CPU time and peak memory, and
# whether the two PDFs are the same but for their creation date.
# Builds nothing; the documents are made once, in a temporary folder.
#
# compare_queue.sh BUILD_DIR [ROUNDS] [GEOMETRY_PAGES...]
set -euo pipefail

if [[ $# -lt 1 ]]; then
    echo "usage: compare_queue.sh BUILD_DIR [ROUNDS] [GEOMETRY_PAGES...]" >&2
    exit 2
fi
bench="$1/bench"
rounds="${2:-3}"
shift $(($# >= 2 ? 2 : 1))
geometry_pages=("$@")
((${#geometry_pages[@]})) || geometry_pages=(5 20 40)
source "$(dirname "$0")/require_built.sh"
source "$(dirname "$0")/compare_stats.sh"
require_built compare_queue.sh "$bench" make_long_path_document make_path_document xps_convert
require_time compare_queue.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
documents=(polygons-3)
"$bench/make_long_path_document" polygons 3 "$work/polygons-3.xps" >/dev/null
for pages in "${geometry_pages[@]}"; do
    documents+=("geometry-$pages")
    "$bench/make_long_path_document" geometry "$pages" "$work/geometry-$pages.xps" >/dev/null
done
documents+=(paths-36)
"$bench/make_path_document" "$work/paths-36.xps" >/dev/null

# Prints "wall_ms cpu_ms peak_rss_kb" of one conversion of document $1 into $2, with the options after;
# stops the script when it fails.
run() {
    local document=$1 out=$2
    shift 2
    rm -f "$out"
    if ! /usr/bin/time -o "$work/time" -f '%e %U %S %M' "$bench/xps_convert" "$@" "$work/$document.xps" "$out" \
        >"$work/stdout" 2>&1 || [[ ! -s "$out" ]]; then
        echo "compare_queue.sh: xps_convert $* failed on $document: $(tail -n 3 "$work/stdout")" >&2
        exit 1
    fi
    awk '{ printf "%d %d %d\n", $1 * 1000, ($2 + $3) * 1000, $4 }' "$work/time"
}

# The PDF without its creation date.
undated() {
    grep -av '/CreationDate' "$1"
}

ways=(helper no-helper)
for document in "${documents[@]}"; do
    declare -A wall=() cpu=() rss=()
    for ((round = 1; round <= rounds; ++round)); do
        line="$document round $round:"
        for i in 0 1; do
            options=()
            [[ $i == 1 ]] && options=(--no-helper-thread)
            read -r w c kb < <(run "$document" "$work/${ways[$i]}.pdf" "${options[@]}") || exit 1
            wall[$i]="${wall[$i]:-} $w"
            cpu[$i]="${cpu[$i]:-} $c"
            rss[$i]="${rss[$i]:-} $kb"
            line+=" ${ways[$i]} $w ms (cpu $c ms, $kb kB)"
        done
        echo "$line"
    done
    for i in 0 1; do
        # shellcheck disable=SC2086
        read -r wb wm < <(stats ${wall[$i]})
        # shellcheck disable=SC2086
        read -r cb cm < <(stats ${cpu[$i]})
        # shellcheck disable=SC2086
        read -r _ rm < <(stats ${rss[$i]})
        # shellcheck disable=SC2086
        rh=$(printf '%s\n' ${rss[$i]} | sort -g | tail -n 1)
        echo "$document ${ways[$i]}: wall best ${wb} ms, median ${wm} ms; cpu best ${cb} ms, median ${cm} ms;" \
            "peak RSS median ${rm} kB, highest ${rh} kB"
    done
    same=different
    cmp -s <(undated "$work/helper.pdf") <(undated "$work/no-helper.pdf") && same=same
    echo "$document helper/no-helper: wall $(ratio "${wall[0]}" "${wall[1]}"); cpu $(ratio "${cpu[0]}" "${cpu[1]}");" \
        "peak RSS $(ratio "${rss[0]}" "${rss[1]}"); PDFs $same"
    echo
    unset wall cpu rss
done
