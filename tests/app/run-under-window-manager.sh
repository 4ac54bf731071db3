#!/usr/bin/env bash
# Runs a test program on a virtual X display of 1366 x 768 whose windows openbox manages, once openbox has
# taken the display, with a session bus of its own: the X platform's accessibility bridge connects to the
# session bus, and without an address libdbus would start one by forking inside the test program.
set -euo pipefail
if [ "${1:-}" = --on-bus ]; then
    shift
    exec xvfb-run -a -s "-screen 0 1366x768x24 -nolisten tcp" "$0" --on-display "$@"
fi
if [ "${1:-}" != --on-display ]; then
    exec dbus-run-session -- "$0" --on-bus "$@"
fi
shift
openbox --sm-disable >/dev/null 2>&1 &
manager=$!
trap 'kill "$manager" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
if ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
    echo "run-under-window-manager.sh: openbox did not take the display" >&2
    exit 1
fi
QT_QPA_PLATFORM=xcb "$@"
