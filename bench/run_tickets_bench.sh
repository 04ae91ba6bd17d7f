#!/usr/bin/env bash
# Builds the ticket benchmark optimised (build-bench/) and runs it.
#   bench/run_tickets_bench.sh [rows]
# BENCH_PDF_OUT=file.pdf also writes the year's report there, to look at.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/build_bench.sh
build_bench tickets_bench
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build_dir/bin/tickets_bench" "$@"
