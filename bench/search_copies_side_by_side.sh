#!/bin/sh
# What running side by side costs on this machine, apart from anything a search's threads share:
# the 182-trial search on one thread (BM_Rsi2Grid182Search/1, three searches) in one process alone,
# then in N processes started at once, each with its own temporary folder, and nothing shared
# between them but the machine. The processes share no memory, lock or queue, so how much slower
# each is beside the others (its time and its processor time, `cpu_s`) is what the processors'
# shared caches, memory and host take; a search on N threads can be at most
# N / (1 + that slowdown) times faster than on one.
#
#   bench/search_copies_side_by_side.sh [build folder] [copies] [rounds]
#
# The build folder (default: build) holds bench/bench_study_grid_rsi2; copies default to 8, rounds
# (one alone, then the copies together) to 2. Prints each process's figures, then the medians and
# the bound they give, with the load average before each round.
set -eu

build=${1:-build}
copies=${2:-8}
rounds=${3:-2}
program="$build/bench/bench_study_grid_rsi2"
[ -x "$program" ] || { echo "no $program: build the benchmarks first (make build)" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/qlm-side-by-side.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

# One process's search: its time and processor time per search, in seconds, on one line.
run_one() {
    mkdir -p "$work/$1"
    TMPDIR="$work/$1" "$program" --benchmark_filter='Rsi2Grid182Search/1/' --benchmark_format=json \
        >"$work/$1.json" 2>/dev/null
    rm -rf "$work/$1"
}

figures() {
    jq -r '.benchmarks[] | select(.name | test("Rsi2Grid182Search/1/")) | "\(.real_time) \(.cpu_s)"' "$1"
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: >"$work/alone"
: >"$work/together"
r=1
while [ "$r" -le "$rounds" ]; do
    echo "round $r, load $(cut -d' ' -f1-3 /proc/loadavg)"
    run_one "alone-$r"
    line=$(figures "$work/alone-$r.json")
    echo "  alone:      time $(echo "$line" | cut -d' ' -f1) s, cpu_s $(echo "$line" | cut -d' ' -f2)"
    echo "$line" >>"$work/alone"
    echo "  load $(cut -d' ' -f1-3 /proc/loadavg) before $copies copies"
    c=1
    while [ "$c" -le "$copies" ]; do
        run_one "together-$r-$c" &
        c=$((c + 1))
    done
    wait
    c=1
    while [ "$c" -le "$copies" ]; do
        line=$(figures "$work/together-$r-$c.json")
        echo "  copy $c of $copies: time $(echo "$line" | cut -d' ' -f1) s, cpu_s $(echo "$line" | cut -d' ' -f2)"
        echo "$line" >>"$work/together"
        c=$((c + 1))
    done
    r=$((r + 1))
done

alone_time=$(cut -d' ' -f1 "$work/alone" | median)
alone_cpu=$(cut -d' ' -f2 "$work/alone" | median)
together_time=$(cut -d' ' -f1 "$work/together" | median)
together_cpu=$(cut -d' ' -f2 "$work/together" | median)
echo "median alone:    time $alone_time s, cpu_s $alone_cpu"
echo "median together: time $together_time s, cpu_s $together_cpu"
awk -v n="$copies" -v at="$alone_time" -v ac="$alone_cpu" -v tt="$together_time" -v tc="$together_cpu" 'BEGIN {
    printf "slowdown beside %d copies: time %+.1f%%, processor time %+.1f%%\n", n - 1, (tt / at - 1) * 100, (tc / ac - 1) * 100
    printf "bound on %d threads against 1: %.2fx by the time, %.2fx by the processor time\n", n, n * at / tt, n * ac / tc
}'
