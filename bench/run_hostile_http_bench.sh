#!/usr/bin/env bash
# Hostile peers against the program's own server (http_server_bench real, the
# whole service host with its log store): slow connections from 14 addresses
# while a new board reports prizes, then 100 000 malformed requests with the
# growth of the database and of the process. Settings: BENCH_SLOW_ADDRESSES
# (14), BENCH_SLOW_CONNECTIONS (40 per address), BENCH_PRIZES (280),
# BENCH_MALFORMED (100000). Exits non-zero only when something fails to run.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/build_bench.sh
build_bench http_server_bench >/dev/null
bench="$build_dir/bin/http_server_bench"

scratch=$(mktemp -d "$build_dir/scratch.XXXXXX")
server_pid=""
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

ulimit -n 4096
export TZ=${TZ:-:/etc/localtime}
token="bench-$RANDOM$RANDOM"
start_bench_server "$scratch/server.err" \
    env HOME="$scratch" BENCH_TOKEN="$token" "$bench" real 0
echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) cores)"
python3 bench/hostile_http_bench.py "$server_port" "$server_pid" "$scratch" "$token"
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
