#!/usr/bin/env bash
# Load test of the machine-facing server. Builds bench/http_server_bench in a
# Release tree (build-bench/) and measures, in one run:
#   1. keep-alive reports (POST /api/v1/keepalive) on persistent connections
#      against the program's server, and a bare QAbstractHttpServer answering a
#      constant 200 with the same load: requests/s, p99 latency, errors;
#   2. prize reports (POST /api/v1/win, each a durable insert) against plain
#      SQLite durable commits (WAL, synchronous=FULL) of the same row.
# Needs wrk (scripts/install-deps). Settings: BENCH_DURATION (10s),
# BENCH_CONNECTIONS (50), BENCH_PRIZE_CONNECTIONS (4), BENCH_COMMITS (2000).
set -euo pipefail
cd "$(dirname "$0")/.."

duration=${BENCH_DURATION:-10s}
connections=${BENCH_CONNECTIONS:-50}
prize_connections=${BENCH_PRIZE_CONNECTIONS:-4}
commits=${BENCH_COMMITS:-2000}

command -v wrk >/dev/null || { echo "wrk is missing: run scripts/install-deps" >&2; exit 1; }
source bench/build_bench.sh
build_bench http_server_bench >/dev/null
bench="$PWD/$build_dir/bin/http_server_bench"

# Scratch data on the disk a real installation uses (not tmpfs): a durable
# commit must pay for a real fsync.
scratch=$(mktemp -d "$PWD/$build_dir/scratch.XXXXXX")
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

# glibc re-reads the zone file on every local-time call unless TZ is set; the
# program on Windows pays nothing like it, so the servers here do not either.
export TZ=${TZ:-:/etc/localtime}
token="bench-$RANDOM$RANDOM"

start_server() { # mode; sets $port
    local mode=$1
    mkdir -p "$scratch/$mode"
    HOME="$scratch/$mode" BENCH_TOKEN="$token" "$bench" "$mode" 0 \
        >/dev/null 2>"$scratch/$mode.err" &
    pids+=("$!")
    port=""
    for _ in $(seq 100); do
        port=$(awk '/^ready/ {print $2}' "$scratch/$mode.err")
        [ -n "$port" ] && return 0
        sleep 0.1
    done
    echo "the $mode server did not start:" >&2
    cat "$scratch/$mode.err" >&2
    exit 1
}

post_script() { # name body; prints the wrk script's path
    local file="$scratch/$1.lua"
    cat >"$file" <<LUA
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/json"
wrk.headers["Authorization"] = "Bearer $token"
wrk.body = '$2'
LUA
    echo "$file"
}

run_wrk() { # name connections url [script]; prints "requests/s p99-ms errors"
    local name=$1 conns=$2 url=$3 script=${4:-}
    local args=(-t1 -c"$conns" -d"$duration" --latency)
    [ -n "$script" ] && args+=(-s "$script")
    wrk "${args[@]}" "$url" >"$scratch/$name.wrk"
    awk '
        /Requests\/sec/ { rps = $2 }
        $1 == "99%" {
            value = $2; unit = $2
            sub(/[a-z]+$/, "", value); sub(/^[0-9.]+/, "", unit)
            p99 = unit == "us" ? value / 1000 : unit == "s" ? value * 1000 : value
        }
        /Non-2xx/ { errors += $NF }
        /Socket errors/ { for (i = 4; i <= NF; i += 2) { n = $i; gsub(",", "", n); errors += n } }
        END { printf "%s %.2f %d\n", rps, p99, errors }' "$scratch/$name.wrk"
}

start_server real
real_port=$port
start_server bare
bare_port=$port

keepalive=$(post_script keepalive '{"machineId":"7","firmversion":"2.1"}')
prize=$(post_script win '{"machineId":"7","amount":250}')

read -r bare_rps bare_p99 bare_errors < <(run_wrk bare "$connections" "http://127.0.0.1:$bare_port/")
read -r ka_rps ka_p99 ka_errors < <(run_wrk keepalive "$connections" \
    "http://127.0.0.1:$real_port/api/v1/keepalive" "$keepalive")
read -r win_rps win_p99 win_errors < <(run_wrk win "$prize_connections" \
    "http://127.0.0.1:$real_port/api/v1/win" "$prize")
mkdir -p "$scratch/plain"
commit_rate=$(HOME="$scratch/plain" "$bench" commits "$commits" 2>/dev/null |
    awk '/commits_per_sec/ {print $2}')

awk -v c="$connections" -v pc="$prize_connections" -v d="$duration" \
    -v bare="$bare_rps" -v bare_p99="$bare_p99" -v bare_err="$bare_errors" \
    -v ka="$ka_rps" -v ka_p99="$ka_p99" -v ka_err="$ka_errors" \
    -v win="$win_rps" -v win_p99="$win_p99" -v win_err="$win_errors" -v commits="$commit_rate" '
    function verdict(ok) { return ok ? "met" : "MISSED" }
    BEGIN {
        printf "machine-facing server, wrk 1 thread, %s per run\n", d
        printf "  keep-alive reports, %d connections: %9.1f req/s  p99 %7.2f ms  errors %d\n", c, ka, ka_p99, ka_err
        printf "  bare server (constant 200), %d connections: %9.1f req/s  p99 %7.2f ms  errors %d\n", c, bare, bare_p99, bare_err
        printf "  prize reports, %d connections: %9.1f req/s  p99 %7.2f ms  errors %d\n", pc, win, win_p99, win_err
        printf "  plain SQLite durable commits: %9.1f /s\n", commits
        printf "targets\n"
        printf "  keep-alives / bare server = %.2f (>= 0.5): %s\n", ka / bare, verdict(ka / bare >= 0.5)
        printf "  prizes / durable commits  = %.2f (>= 0.5): %s\n", win / commits, verdict(win / commits >= 0.5)
        printf "  keep-alive p99 %.2f ms (< 20 ms): %s\n", ka_p99, verdict(ka_p99 < 20)
        printf "  errors %d (none): %s\n", ka_err + win_err, verdict(ka_err + win_err == 0)
    }'
