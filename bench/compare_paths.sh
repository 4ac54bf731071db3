#!/usr/bin/env bash
# Compares the conversion of the path-heavy document with a program making the same cairo calls
# directly: makes the document once, runs both programs alternately, and prints the best and median
# wall and CPU times, their ratios and the peak memory of each. Builds nothing.
#
# compare_paths.sh BUILD_DIR [ROUNDS]
#
# Both programs run with the same malloc settings: cairo's page analysis grows and frees a region of
# every drawn rectangle, and with glibc's default thresholds each of those frees can give the top of
# the heap back to the system only to fault it in again, a cost that depends on what else the process
# holds rather than on the cairo calls. Set GLIBC_TUNABLES yourself (empty for glibc's defaults) to
# compare under other settings.
set -euo pipefail

if [[ $# -lt 1 || $# -gt 2 ]]; then
    echo "usage: compare_paths.sh BUILD_DIR [ROUNDS]" >&2
    exit 2
fi
bench="$1/bench"
rounds="${2:-5}"
source "$(dirname "$0")/require_built.sh"
require_built compare_paths.sh "$bench" make_path_document cairo_paths xps_convert
export GLIBC_TUNABLES="${GLIBC_TUNABLES-glibc.malloc.trim_threshold=1073741824:glibc.malloc.mmap_threshold=1073741824}"
echo "GLIBC_TUNABLES=${GLIBC_TUNABLES}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench/make_path_document" "$work/paths.xps" >/dev/null
echo "document: $(stat -c %s "$work/paths.xps") bytes"

# Prints "wall_ms cpu_ms peak_rss_kb" of one run.
run() {
    local line
    local TIMEFORMAT='%U %S'
    { time line=$("$@"); } 2>"$work/time"
    if [[ "$line" != *"result=ok"* ]]; then
        echo "compare_paths.sh: $1 failed: $line" >&2
        exit 1
    fi
    local wall rss cpu
    wall=$(sed -E 's/.*wall_ms=([0-9]+).*/\1/' <<<"$line")
    rss=$(sed -E 's/.*peak_rss_kb=([0-9]+).*/\1/' <<<"$line")
    cpu=$(tail -n 1 "$work/time" | awk '{ printf "%d", ($1 + $2) * 1000 }')
    echo "$wall $cpu $rss"
}

convert_wall=()
convert_cpu=()
cairo_wall=()
cairo_cpu=()
convert_rss=0
cairo_rss=0
for ((round = 1; round <= rounds; ++round)); do
    read -r wall cpu kb < <(run "$bench/xps_convert" "$work/paths.xps" "$work/converted.pdf")
    convert_wall+=("$wall")
    convert_cpu+=("$cpu")
    ((kb > convert_rss)) && convert_rss=$kb
    read -r wall cpu kb < <(run "$bench/cairo_paths" "$work/direct.pdf")
    cairo_wall+=("$wall")
    cairo_cpu+=("$cpu")
    ((kb > cairo_rss)) && cairo_rss=$kb
    echo "round $round: xps_convert ${convert_wall[-1]} ms (cpu ${convert_cpu[-1]} ms)," \
        "cairo_paths ${cairo_wall[-1]} ms (cpu ${cairo_cpu[-1]} ms)"
done

# Prints "best median" of the arguments.
stats() {
    printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END {
        m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "%d %d\n", v[1], m }'
}
read -r cwb cwm < <(stats "${convert_wall[@]}")
read -r ccb ccm < <(stats "${convert_cpu[@]}")
read -r dwb dwm < <(stats "${cairo_wall[@]}")
read -r dcb dcm < <(stats "${cairo_cpu[@]}")
echo "xps_convert: wall best ${cwb} ms, median ${cwm} ms; cpu best ${ccb} ms, median ${ccm} ms;" \
    "peak RSS ${convert_rss} kB; output $(stat -c %s "$work/converted.pdf") bytes"
echo "cairo_paths: wall best ${dwb} ms, median ${dwm} ms; cpu best ${dcb} ms, median ${dcm} ms;" \
    "peak RSS ${cairo_rss} kB; output $(stat -c %s "$work/direct.pdf") bytes"
awk -v a="$cwb" -v b="$dwb" -v c="$cwm" -v d="$dwm" -v e="$ccb" -v f="$dcb" -v g="$ccm" -v h="$dcm" \
    'BEGIN { printf "ratio xps_convert/cairo_paths: wall best %.3f, median %.3f; cpu best %.3f, median %.3f\n",
             a / b, c / d, e / f, g / h }'
