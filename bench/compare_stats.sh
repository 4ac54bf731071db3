# Sourced by the comparison scripts: the best and median of a list of figures, and the ratios of two
# lists taken round by round.

# Prints "best median" of the arguments.
stats() {
    printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END {
        m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "%s %s\n", v[1], m }'
}

# Prints the median and best over the rounds of the ratio of the first list's values to the second's.
ratio() {
    local -a a b ratios=()
    read -ra a <<<"$1"
    read -ra b <<<"$2"
    for ((r = 0; r < ${#a[@]}; ++r)); do
        ratios+=("$(awk -v x="${a[$r]}" -v y="${b[$r]}" 'BEGIN { printf "%.3f", x / y }')")
    done
    read -r best median < <(stats "${ratios[@]}")
    echo "median ${median}, best ${best} (per round: ${ratios[*]})"
}

# Prints each program's best and median wall and CPU times and its peak memory, from the arrays `names`,
# `wall`, `cpu` (the rounds' figures, space-separated) and `rss` of the calling script.
print_programs() {
    local i wb wm cb cm
    for i in "${!names[@]}"; do
        # shellcheck disable=SC2086
        read -r wb wm < <(stats ${wall[$i]})
        # shellcheck disable=SC2086
        read -r cb cm < <(stats ${cpu[$i]})
        echo "${names[$i]}: wall best ${wb} ms, median ${wm} ms; cpu best ${cb} ms, median ${cm} ms;" \
            "peak RSS ${rss[$i]} kB"
    done
}
