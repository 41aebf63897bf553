# Sourced by the bench scripts that compare the programs with independent tools: installs what they
# need, builds in Release into build/bench, and defines what they share.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source tools/packages.sh
tools/ensure-packages.sh "${build_packages[@]}" "${bench_packages[@]}"
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DRTSUITE_TESTS=OFF >/dev/null
cmake --build build/bench -j "$(nproc)" >/dev/null

bin=build/bench/bin
rate=$(build/bench/bench/print_cycle_rate)
operations=100000
samples=20000 # rt-tests hand-offs, each after the receiver's 100 µs pause
json=$(mktemp)
trap 'rm -f "$json"' EXIT

# The median of the numbers on standard input, one a line.
median() { sort -g | awk '{ value[NR] = $1 } END { print value[int((NR + 1) / 2)] }'; }
to_ns() { awk -v cycles="$1" -v rate="$rate" 'BEGIN { printf "%.0f", cycles * 1e9 / rate }'; }
# The mean of the result-line averages on standard input, in cycles.
average() { awk '/: cycles - / { sum += $NF; lines++ } END { print sum / lines }'; }
# rt-tests: the receiver's mean latency from the sender's release to its own wake-up, in ns.
rt_tests() { "$@" -l "$samples" -i 100 -d 0 -q --json="$json" >/dev/null && awk '/"avg"/ { print $2 * 1000 }' "$json"; }
# perf bench: its microseconds per operation, in ns.
perf_bench() { "$@" 2>/dev/null | awk '/usecs\/op/ { print $1 * 1000 }'; }
# perf bench sched pipe: half of its round trip, one hand-off, in ns.
perf_pipe() { perf_bench "$@" | awk '{ print $1 / 2 }'; }
