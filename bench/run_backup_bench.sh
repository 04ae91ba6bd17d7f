#!/usr/bin/env bash
# Builds the backup benchmark (release) and runs it on a scratch data directory
# on the build disk (not tmpfs: a durable commit must pay for a real fsync):
#   bench/run_backup_bench.sh [rows] [rounds] [window seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BENCH_BUILD_DIR:-build-bench}
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DVELTRANA_BUILD_TESTS=OFF \
        -DVELTRANA_BUILD_BENCH=ON
fi
cmake --build "$build_dir" --target backup_bench --parallel "$(nproc)"
scratch=$(mktemp -d "$PWD/$build_dir/scratch.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export TZ=${TZ:-:/etc/localtime}
uptime
HOME="$scratch" "$build_dir/bin/backup_bench" "$@"
