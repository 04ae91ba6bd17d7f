#!/usr/bin/env bash
# Builds the log benchmark (release) and runs it: bench/run_log_bench.sh [records] [per turn]
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/build_bench.sh
build_bench log_bench
cd "$build_dir"
exec ./bin/log_bench "$@"
