#!/usr/bin/env bash
# Times the conversion of the path-heavy document side by side, in one run: our conversion harness
# (xps_convert), the same cairo calls made directly (cairo_paths, the floor), and two other XPS readers
# run as black boxes, MuPDF's `mutool convert` and libgxps's `xpstopdf` (skipped, with a note, when not
# installed; scripts/deps.sh installs both). mutool writes its content streams uncompressed unless asked,
# so it runs twice: as it comes, and with `-O compress` (mutool_compressed), whose output is about the
# size of ours. Makes the document once (or takes the XPS file given, for
# which cairo_paths does not apply), runs the programs in turn in every round, and prints each one's
# best and median wall and CPU times, peak memory and the size of the PDF it wrote, then the median over
# the rounds of the ratios of xps_convert's wall and CPU times to each other's (on a loaded machine the CPU
# ratio is the steadier), and the ratio of the file sizes.
# Builds nothing.
#
# compare_paths.sh BUILD_DIR [ROUNDS] [XPS]
#
# Our programs set the application's malloc thresholds (common/FVProgramEntry.h) and, on a cairo our PDF
# writer knows, CAIRO_DEBUG_PDF (Cadmel/devices/pdf/XCairoPDFFile.h) themselves, and link the application's snprintf (common/entry/FixedNotationPrintf.cpp); the
# other readers run with glibc's defaults, as their users see them.
set -euo pipefail

if [[ $# -lt 1 || $# -gt 3 ]]; then
    echo "usage: compare_paths.sh BUILD_DIR [ROUNDS] [XPS]" >&2
    exit 2
fi
bench="$1/bench"
rounds="${2:-3}"
document="${3:-}"
source "$(dirname "$0")/require_built.sh"
source "$(dirname "$0")/compare_stats.sh"
require_built compare_paths.sh "$bench" make_path_document cairo_paths xps_convert
require_time compare_paths.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [[ -z "$document" ]]; then
    document="$work/paths.xps"
    "$bench/make_path_document" "$document" >/dev/null
fi
echo "document: $document, $(stat -c %s "$document") bytes"

# the programs compared, ours first
names=(xps_convert)
[[ -z "${3:-}" ]] && names+=(cairo_paths)
if command -v mutool >/dev/null; then
    names+=(mutool mutool_compressed)
else
    echo "note: mutool is not installed (mupdf-tools), left out"
fi
if command -v xpstopdf >/dev/null; then
    names+=(xpstopdf)
else
    echo "note: xpstopdf is not installed (libgxps-utils), left out"
fi

# Prints "wall_ms cpu_ms peak_rss_kb pdf_bytes" of one run of program $1; stops the script when it fails.
run() {
    local out="$work/out.pdf"
    local args
    case "$1" in
    xps_convert) args=("$bench/xps_convert" "$document" "$out") ;;
    cairo_paths) args=("$bench/cairo_paths" "$out") ;;
    mutool) args=(mutool convert -o "$out" "$document") ;;
    mutool_compressed) args=(mutool convert -O compress -o "$out" "$document") ;;
    xpstopdf) args=(xpstopdf "$document" "$out") ;;
    esac
    rm -f "$out"
    if ! /usr/bin/time -o "$work/time" -f '%e %U %S %M' "${args[@]}" >/dev/null 2>"$work/stderr" ||
        [[ ! -s "$out" ]]; then
        echo "compare_paths.sh: $1 failed: $(tail -n 3 "$work/stderr")" >&2
        exit 1
    fi
    awk -v bytes="$(stat -c %s "$out")" '{ printf "%d %d %d %d\n", $1 * 1000, ($2 + $3) * 1000, $4, bytes }' \
        "$work/time"
}

declare -A wall cpu rss size
for ((round = 1; round <= rounds; ++round)); do
    line="round $round:"
    for i in "${!names[@]}"; do
        read -r w c kb bytes < <(run "${names[$i]}") || exit 1
        size[$i]=$bytes
        wall[$i]="${wall[$i]:-} $w"
        cpu[$i]="${cpu[$i]:-} $c"
        ((kb > ${rss[$i]:-0})) && rss[$i]=$kb
        line+=" ${names[$i]} $w ms (cpu $c ms)"
    done
    echo "$line"
done

print_programs
for i in "${!names[@]}"; do
    echo "${names[$i]}: PDF ${size[$i]} bytes"
done
for ((i = 1; i < ${#names[@]}; ++i)); do
    echo "ratio xps_convert/${names[$i]}: wall $(ratio "${wall[0]}" "${wall[$i]}"); cpu $(ratio "${cpu[0]}" "${cpu[$i]}");" \
        "size $(awk -v x="${size[0]}" -v y="${size[$i]}" 'BEGIN { printf "%.3f", x / y }')"
done
