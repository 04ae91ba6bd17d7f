#!/usr/bin/env bash
# Builds the prize burst benchmark optimised (build-bench/) and runs it.
#   bench/run_prize_burst_bench.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/build_bench.sh
build_bench prize_burst_bench
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build_dir/bin/prize_burst_bench" "$@"
