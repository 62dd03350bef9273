#!/bin/sh
# The 182-trial search's speed-up on 8 threads against the machine's own bound, measured in the
# same minute, round after round. Each round runs, one after the other:
#   - one process with the search on 1 thread, then on 8 (BM_Rsi2Grid182Search/1 and /8, three
#     searches each): the speed-up, the one-thread search's time over the eight-thread search's;
#   - N processes at once, each running the one-thread search in its own temporary folder and
#     sharing nothing with the others but the machine.
# The processes share no memory, lock or queue, so how much slower each is beside the others (its
# time and its processor time, `cpu_s`) is what the processors' shared caches, memory and host
# take: a search on N threads can be at most N / (1 + that slowdown) times faster than on one. The
# eight threads' processor time per search beside the copies' shows what the threads cost beyond
# what the machine takes. On a host whose other work comes and goes, the bound moves from one
# round to the next, and the speed-up with it.
#
#   bench/search_copies_side_by_side.sh [build folder] [copies] [rounds]
#
# The build folder (default: build) holds bench/bench_study_grid_rsi2; copies default to 8, rounds
# to 2. Prints each round's figures with the load average before it, then the medians.
set -eu

build=${1:-build}
copies=${2:-8}
rounds=${3:-2}
program="$build/bench/bench_study_grid_rsi2"
[ -x "$program" ] || { echo "no $program: build the benchmarks first (make build)" >&2; exit 1; }
command -v jq >/dev/null || { echo "jq is needed to read the benchmark's figures" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/qlm-side-by-side.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

# One process's searches, filtered by `$2`, their figures into $work/$1.json.
run_one() {
    mkdir -p "$work/$1"
    TMPDIR="$work/$1" "$program" --benchmark_filter="$2" --benchmark_format=json >"$work/$1.json" 2>/dev/null
    rm -rf "$work/$1"
}

# A benchmark's time and processor time per search, in seconds, on one line.
figures() {
    jq -r --arg name "$2" '.benchmarks[] | select(.name | test($name)) | "\(.real_time) \(.cpu_s)"' "$1"
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: >"$work/rounds"
r=1
while [ "$r" -le "$rounds" ]; do
    echo "round $r, load $(cut -d' ' -f1-3 /proc/loadavg)"
    run_one "threads-$r" 'Rsi2Grid182Search/(1|8)/'
    one=$(figures "$work/threads-$r.json" 'Rsi2Grid182Search/1/')
    eight=$(figures "$work/threads-$r.json" 'Rsi2Grid182Search/8/')
    echo "  1 thread:  time $(echo "$one" | cut -d' ' -f1) s, cpu_s $(echo "$one" | cut -d' ' -f2)"
    echo "  8 threads: time $(echo "$eight" | cut -d' ' -f1) s, cpu_s $(echo "$eight" | cut -d' ' -f2)"
    c=1
    while [ "$c" -le "$copies" ]; do
        run_one "copy-$r-$c" 'Rsi2Grid182Search/1/' &
        c=$((c + 1))
    done
    wait
    : >"$work/together-$r"
    c=1
    while [ "$c" -le "$copies" ]; do
        figures "$work/copy-$r-$c.json" 'Rsi2Grid182Search/1/' >>"$work/together-$r"
        c=$((c + 1))
    done
    together_time=$(cut -d' ' -f1 "$work/together-$r" | median)
    together_cpu=$(cut -d' ' -f2 "$work/together-$r" | median)
    echo "  $copies copies: median time $together_time s, cpu_s $together_cpu"
    echo "$one $eight $together_time $together_cpu" | awk -v n="$copies" '{
        printf "  speed-up %.2fx; bound %.2fx by the time, %.2fx by the processor time; 8 threads spend %+.1f%% of the copies'"'"' processor time\n",
            $1 / $3, n * $1 / $5, n * $2 / $6, ($4 / $6 - 1) * 100
        print $1 / $3, n * $1 / $5, n * $2 / $6, ($4 / $6 - 1) * 100 >> "'"$work/rounds"'"
    }'
    r=$((r + 1))
done

echo "medians over $rounds rounds: speed-up $(cut -d' ' -f1 "$work/rounds" | median)x," \
    "bound $(cut -d' ' -f2 "$work/rounds" | median)x by the time, $(cut -d' ' -f3 "$work/rounds" | median)x by the processor time," \
    "8 threads' processor time against the copies' $(cut -d' ' -f4 "$work/rounds" | median)%"
