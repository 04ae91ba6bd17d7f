#!/usr/bin/env bash
# Boards at their ordinary pace for a long time (BENCH_SOAK_MINUTES, 60;
# BENCH_BOARDS, 30) against the program's own server with its log store
# (http_server_bench real): whether its memory stays flat after the first 10
# minutes. Exits non-zero only when something fails to run.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/build_bench.sh
serve_real_in_scratch
echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) cores)"
python3 bench/soak_boards.py "$server_port" "$server_pid" "$token" \
    "${BENCH_SOAK_MINUTES:-60}" "${BENCH_BOARDS:-30}"
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
