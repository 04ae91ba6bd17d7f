#!/usr/bin/env bash
# Builds the log benchmark (release) and runs it: bench/run_log_bench.sh [records] [per turn]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BENCH_BUILD_DIR:-build-bench}
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DVELTRANA_BUILD_TESTS=OFF \
        -DVELTRANA_BUILD_BENCH=ON
fi
cmake --build "$build_dir" --target log_bench --parallel "$(nproc)"
cd "$build_dir"
exec ./bin/log_bench "$@"
