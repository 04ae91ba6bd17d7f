#!/usr/bin/env bash
# Kill -9 of the program's own server (http_server_bench real) while 4 boards
# report prizes, BENCH_KILL_CYCLES times (50) on the same data: no prize
# answered 200 may be missing afterwards. Exits non-zero when something fails
# to run or a prize is lost.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/build_bench.sh
build_bench http_server_bench >/dev/null
scratch=$(mktemp -d "$build_dir/scratch.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export TZ=${TZ:-:/etc/localtime}
echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) cores)"
python3 bench/kill_cycles.py "$build_dir/bin/http_server_bench" "$scratch" \
    "${BENCH_KILL_CYCLES:-50}" 4
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
