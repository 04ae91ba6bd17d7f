#!/usr/bin/env bash
# Builds the ticket benchmark optimised (build-bench/) and runs it.
#   bench/run_tickets_bench.sh [rows]
# BENCH_PDF_OUT=file.pdf also writes the year's report there, to look at.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BENCH_BUILD_DIR:-build-bench}
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DVELTRANA_BUILD_BENCH=ON \
        -DVELTRANA_BUILD_TESTS=OFF
fi
cmake --build "$build_dir" --target tickets_bench --parallel "$(nproc)"
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build_dir/bin/tickets_bench" "$@"
