#!/usr/bin/env bash
# Builds the ticket table benchmark optimised (build-bench/) and runs it.
#   bench/run_ticket_table_bench.sh [tickets]
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/build_bench.sh
build_bench ticket_table_bench
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build_dir/bin/ticket_table_bench" "$@"
