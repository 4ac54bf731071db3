# Sourced by the comparison scripts: require_built SCRIPT BENCH_DIR PROGRAM... ends the script with
# status 1 when a harness program is not built.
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
