#!/usr/bin/env bash
# Builds the shift-close benchmark optimised (build-bench/) and runs it.
#   bench/run_cash_close_bench.sh [rows]
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/build_bench.sh
build_bench cash_close_bench
"$build_dir/bin/cash_close_bench" "$@"
