#!/usr/bin/env bash
# Hostile peers against the program's own server (http_server_bench real, the
# whole service host with its log store): 1000 slow connections from one
# address while a board reports prizes, then 100 000 malformed requests with
# the growth of the database and of the process. Settings:
# BENCH_SLOW_CONNECTIONS (1000), BENCH_SLOW_SECONDS (15), BENCH_MALFORMED (100000).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/build_bench.sh
build_bench http_server_bench >/dev/null
bench="$PWD/$build_dir/bin/http_server_bench"

scratch=$(mktemp -d "$PWD/$build_dir/scratch.XXXXXX")
server=""
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

ulimit -n 4096
export TZ=${TZ:-:/etc/localtime}
token="bench-$RANDOM$RANDOM"
HOME="$scratch" BENCH_TOKEN="$token" "$bench" real 0 >/dev/null 2>"$scratch/server.err" &
server=$!
port=""
for _ in $(seq 100); do
    port=$(awk '/^ready/ {print $2}' "$scratch/server.err")
    [ -n "$port" ] && break
    sleep 0.1
done
[ -n "$port" ] || { cat "$scratch/server.err" >&2; exit 1; }
python3 bench/hostile_http_bench.py "$port" "$server" "$scratch" "$token"
