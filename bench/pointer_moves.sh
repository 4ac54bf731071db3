#!/usr/bin/env bash
# Times pointer moves over the viewer's page view (app_pointer_moves) on the documents that once made them
# slow: the path-heavy benchmark document (make_path_document, converted by xps_convert), pages of a
# million small squares each, and 300 and 1,000 pages with 10,000 links on the first page (2,000 too, on
# 300 pages) and spread over the pages. Prints one line per document with the worst move. Builds nothing;
# runs on the offscreen platform unless a display is set.
#
# pointer_moves.sh BUILD_DIR
set -euo pipefail

if [[ $# -ne 1 ]]; then
    echo "usage: pointer_moves.sh BUILD_DIR" >&2
    exit 2
fi
bench="$1/bench"
source "$(dirname "$0")/require_built.sh"
require_built pointer_moves.sh "$bench" make_path_document xps_convert app_pointer_moves

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench/make_path_document" "$work/paths.xps" >/dev/null
"$bench/xps_convert" "$work/paths.xps" "$work/paths.pdf" >/dev/null
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
fi
"$bench/app_pointer_moves" "$work/paths.pdf" --paths 6 --links 300 2000 first --links 300 10000 first \
    --links 1000 10000 first --links 1000 10000 spread
