#!/usr/bin/env bash
# Builds the start-up benchmark optimised (build-bench/), makes a database of
# MB megabytes once, then starts the program and a bare Qt window in turn,
# RUNS times each, and prints the median of each figure side by side.
#   bench/run_startup_bench.sh [MB=30] [RUNS=5] [SECONDS=10]
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/build_bench.sh
build_bench startup_bench
megabytes=${1:-30}
runs=${2:-5}
seconds=${3:-10}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
bin="$build_dir/bin/startup_bench"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
"$bin" fill "$home" "$megabytes" 2>/dev/null
results=$(mktemp)
for _ in $(seq "$runs"); do
    BENCH_LAUNCHED_NS=$(date +%s%N) "$bin" program "$home" "$seconds" 2>/dev/null |
        sed 's/^/program /' >>"$results"
    BENCH_LAUNCHED_NS=$(date +%s%N) "$bin" bare "$seconds" 2>/dev/null |
        sed 's/^/bare /' >>"$results"
done
printf '%-22s %12s %12s %8s\n' figure program bare ratio
for figure in first_frame_ms longest_event_ms longest_event_cpu_ms rss_kb pss_kb; do
    median() { grep "^$1 $figure " "$results" | awk '{print $3}' | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
    p=$(median program)
    b=$(median bare)
    printf '%-22s %12s %12s %8s\n' "$figure" "$p" "$b" "$(awk -v p="$p" -v b="$b" 'BEGIN { if (b > 0) printf "%.2f", p / b }')"
done
rm -f "$results"
