#!/usr/bin/env bash
# Builds the ticket table benchmark optimised (build-bench/) and runs it.
#   bench/run_ticket_table_bench.sh [tickets]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BENCH_BUILD_DIR:-build-bench}
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DVELTRANA_BUILD_BENCH=ON \
        -DVELTRANA_BUILD_TESTS=OFF
fi
cmake --build "$build_dir" --target ticket_table_bench --parallel "$(nproc)"
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build_dir/bin/ticket_table_bench" "$@"
