#!/usr/bin/env bash
# Builds the sync benchmark (release) and runs it: bench/run_sync_bench.sh [rows]
# Target: a backlog of 200 000 rows uploads with no event on the loop over
# 50 ms, every row SENT and received by the backend once.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/build_bench.sh
build_bench sync_bench
export TZ=${TZ:-:/etc/localtime}
exec "$build_dir/bin/sync_bench" "$@"
