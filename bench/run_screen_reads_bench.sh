#!/usr/bin/env bash
# Builds the screen reads benchmark optimised (build-bench/) and runs it.
#   bench/run_screen_reads_bench.sh [rows]
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/build_bench.sh
build_bench screen_reads_bench
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build_dir/bin/screen_reads_bench" "$@"
