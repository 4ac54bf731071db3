#!/usr/bin/env bash
# Times page rendering to PNG at 150 dpi side by side, in one run: our raster harness (xps_render) and
# MuPDF's `mutool draw -r 150`, run as a black box, over the 36-page path-heavy document
# (make_path_document) and the XPS files given (the rendering corpus, for example). In every round each
# document is drawn by both programs in turn; prints each program's best and median wall and CPU times
# over all documents, its peak memory, and the median over the rounds of the ratios of xps_render's
# times to mutool's (on a loaded machine the CPU ratio is the steadier). Builds nothing.
#
# compare_render.sh BUILD_DIR [ROUNDS] [XPS...]
set -euo pipefail

if [[ $# -lt 1 ]]; then
    echo "usage: compare_render.sh BUILD_DIR [ROUNDS] [XPS...]" >&2
    exit 2
fi
bench="$1/bench"
rounds="${2:-3}"
shift $(($# >= 2 ? 2 : 1))
source "$(dirname "$0")/require_built.sh"
source "$(dirname "$0")/compare_stats.sh"
require_built compare_render.sh "$bench" make_path_document xps_render
for tool in mutool /usr/bin/time; do
    if ! command -v "$tool" >/dev/null; then
        echo "compare_render.sh: $tool is missing (mupdf-tools, time)" >&2
        exit 1
    fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
documents=("$work/paths.xps" "$@")
"$bench/make_path_document" "$work/paths.xps" >/dev/null
for document in "${documents[@]}"; do
    echo "document: $document, $(stat -c %s "$document") bytes"
done

# Prints "wall_ms cpu_ms peak_rss_kb" of drawing document $2 with program $1; stops the script when it
# fails or writes no page.
run() {
    rm -rf "$work/out" && mkdir "$work/out"
    local args
    case "$1" in
    xps_render) args=("$bench/xps_render" --resolution 150 "$2" "$work/out/page") ;;
    mutool) args=(mutool draw -r 150 -o "$work/out/page-%d.png" "$2") ;;
    esac
    if ! /usr/bin/time -o "$work/time" -f '%e %U %S %M' "${args[@]}" >/dev/null 2>"$work/stderr" ||
        ! compgen -G "$work/out/page-*.png" >/dev/null; then
        echo "compare_render.sh: $1 failed on $2: $(tail -n 3 "$work/stderr")" >&2
        exit 1
    fi
    awk '{ printf "%d %d %d\n", $1 * 1000, ($2 + $3) * 1000, $4 }' "$work/time"
}

names=(xps_render mutool)
declare -A wall cpu rss
for ((round = 1; round <= rounds; ++round)); do
    line="round $round:"
    for i in "${!names[@]}"; do
        total_wall=0 total_cpu=0
        for document in "${documents[@]}"; do
            read -r w c kb < <(run "${names[$i]}" "$document") || exit 1
            total_wall=$((total_wall + w)) total_cpu=$((total_cpu + c))
            ((kb > ${rss[$i]:-0})) && rss[$i]=$kb
        done
        wall[$i]="${wall[$i]:-} $total_wall"
        cpu[$i]="${cpu[$i]:-} $total_cpu"
        line+=" ${names[$i]} $total_wall ms (cpu $total_cpu ms)"
    done
    echo "$line"
done

print_programs
echo "ratio xps_render/mutool: wall $(ratio "${wall[0]}" "${wall[1]}"); cpu $(ratio "${cpu[0]}" "${cpu[1]}")"
