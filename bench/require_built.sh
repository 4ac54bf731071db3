# Sourced by the comparison scripts: require_built SCRIPT BENCH_DIR PROGRAM... ends the script with
# status 1 when a harness program is not built, require_time SCRIPT when /usr/bin/time is missing.
require_built() {
    local script=$1 bench=$2 program
    shift 2
    for program in "$@"; do
        if [[ ! -x "$bench/$program" ]]; then
            echo "$script: $bench/$program is not built" >&2
            exit 1
        fi
    done
}

require_time() {
    if [[ ! -x /usr/bin/time ]]; then
        echo "$1: /usr/bin/time is missing (Debian package time)" >&2
        exit 1
    fi
}
