#!/usr/bin/env bash
# Load test of the machine-facing server, side by side in one run (Release
# tree build-bench/, or $BENCH_BUILD_DIR):
#   1. keep-alive reports (POST /api/v1/keepalive) at the per-address limit
#      (16 connections from one address), against a bare Qt HTTP server
#      answering a constant 200 under the same load: requests/s, p99;
#   2. the same from many addresses (BENCH_SPREAD connections over
#      BENCH_ADDRESSES loopback addresses 127.0.0.x);
#   3. prize reports (POST /api/v1/win, each durable before its answer) from
#      4 clients, against a plain loop of per-request durable commits of the
#      same row (WAL, synchronous=FULL) on the same disk;
#   4. the longest event of the server's loop during a 4-client prize flood
#      while backups of a large database run back to back.
# Rounds alternate between the servers, so that a load that comes and goes on
# the machine weighs on both; the medians are compared. Prints each ratio and
# its target; exits non-zero only when something fails to run.
# Settings: BENCH_SECONDS (5 per round), BENCH_ROUNDS (3), BENCH_SPREAD (64),
# BENCH_ADDRESSES (16), BENCH_COMMITS (2000), BENCH_SEED_ROWS (200000).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${BENCH_SECONDS:-5}
rounds=${BENCH_ROUNDS:-3}
per_address=16 # HttpServerService::maxConnectionsPerPeer
spread=${BENCH_SPREAD:-64}
addresses=${BENCH_ADDRESSES:-16}
commits=${BENCH_COMMITS:-2000}
seed_rows=${BENCH_SEED_ROWS:-200000}

source bench/build_bench.sh
build_bench http_server_bench >/dev/null
build_bench http_load_client >/dev/null
bench="$build_dir/bin/http_server_bench"
client="$build_dir/bin/http_load_client"

# Scratch data on the disk a real installation uses (not tmpfs): a durable
# commit must pay for a real fsync.
scratch=$(mktemp -d "$build_dir/scratch.XXXXXX")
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

serve() { # name mode [env...]; sets <name>_port and <name>_pid
    local name=$1 mode=$2
    shift 2
    mkdir -p "$scratch/$name"
    start_bench_server "$scratch/$name.err" \
        env HOME="$scratch/$name" BENCH_TOKEN="$token" "$@" "$bench" "$mode" 0
    pids+=("$server_pid")
    printf -v "${name}_port" '%s' "$server_port"
    printf -v "${name}_pid" '%s' "$server_pid"
}

# Each address reports as a board of its own (the client puts its number in).
echo '{"machineId":"%ID%","firmversion":"2.1"}' >"$scratch/keepalive.json"
echo '{"machineId":"%ID%","amount":250}' >"$scratch/win.json"

load() { # port connections addresses path body; prints the client's line
    "$client" "$1" "$2" "$3" "$seconds" "$4" "$5" "$token" ||
        { echo "the load client failed" >&2; exit 1; }
}

field() { # name line
    awk -v k="$1" '{ for (i = 1; i < NF; i++) if ($i == k) print $(i + 1) }' <<<"$2"
}

median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

load_avg() { cut -d' ' -f1-3 /proc/loadavg; }

serve real real
serve bare bare
serve stalls real BENCH_SEED_ROWS="$seed_rows" BENCH_BACKUPS=1

echo "load average at start: $(load_avg) ($(nproc) cores); $rounds rounds of $seconds s"
results="$scratch/results"
: >"$results"
for round in $(seq "$rounds"); do
    for kind in one spread; do
        if [ "$kind" = one ]; then conns=$per_address from=1; else conns=$spread from=$addresses; fi
        for server in bare real; do
            port_var="${server}_port"
            line=$(load "${!port_var}" "$conns" "$from" /api/v1/keepalive "$scratch/keepalive.json")
            echo "$server-$kind $line" >>"$results"
        done
    done
    line=$(load "$real_port" 4 4 /api/v1/win "$scratch/win.json")
    echo "prizes $line" >>"$results"
    mkdir -p "$scratch/plain"
    rate=$(HOME="$scratch/plain" "$bench" commits "$commits" 2>/dev/null |
        awk '/commits_per_sec/ {print $2}')
    [ -n "$rate" ] || { echo "the plain commits failed" >&2; exit 1; }
    echo "commits rps $rate" >>"$results"
    kill -USR1 "$stalls_pid"
    line=$(load "$stalls_port" 4 4 /api/v1/win "$scratch/win.json")
    echo "stall-prizes $line" >>"$results"
    kill -USR1 "$stalls_pid"
    sleep 0.5
done
echo "load average at end: $(load_avg)"

med() { # row field
    grep "^$1 " "$results" | while read -r row; do field "$2" "$row"; done | median
}
sum() { # row field
    grep "^$1 " "$results" | while read -r row; do field "$2" "$row"; done |
        awk '{ s += $1 } END { print s + 0 }'
}
longest=$(grep '^longest_event_ms' "$scratch/stalls.err" | awk 'NR % 2 == 0 { print $2 }' | sort -n | tail -1)
backups=$(grep '^longest_event_ms' "$scratch/stalls.err" | tail -1 | awk '{ print $6 }')
if grep -q 'backup failed' "$scratch/stalls.err"; then
    echo "a backup failed:" >&2
    grep 'backup failed' "$scratch/stalls.err" >&2
    exit 1
fi

awk -v one="$per_address" -v spread="$spread" -v addresses="$addresses" \
    -v bare1="$(med bare-one rps)" -v real1="$(med real-one rps)" \
    -v bare1p="$(med bare-one p99_ms)" -v real1p="$(med real-one p99_ms)" \
    -v bare2="$(med bare-spread rps)" -v real2="$(med real-spread rps)" \
    -v bare2p="$(med bare-spread p99_ms)" -v real2p="$(med real-spread p99_ms)" \
    -v win="$(med prizes rps)" -v winp="$(med prizes p99_ms)" -v commits="$(med commits rps)" \
    -v swin="$(med stall-prizes rps)" -v longest="$longest" -v backups="$backups" \
    -v errors="$(($(sum real-one errors) + $(sum real-spread errors) + $(sum prizes errors)))" \
    -v non2xx="$(($(sum real-one non2xx) + $(sum real-spread non2xx) + $(sum prizes non2xx)))" '
    function verdict(ok) { return ok ? "met" : "missed" }
    BEGIN {
        printf "medians                                        req/s     p99 ms\n"
        printf "  keep-alives, %3d conns from 1 address    %9.1f  %9.2f\n", one, real1, real1p
        printf "  bare server, %3d conns from 1 address    %9.1f  %9.2f\n", one, bare1, bare1p
        printf "  keep-alives, %3d conns from %2d addresses %9.1f  %9.2f\n", spread, addresses, real2, real2p
        printf "  bare server, %3d conns from %2d addresses %9.1f  %9.2f\n", spread, addresses, bare2, bare2p
        printf "  prizes, 4 clients                        %9.1f  %9.2f\n", win, winp
        printf "  plain loop of durable commits            %9.1f\n", commits
        printf "  prizes, 4 clients, backups running       %9.1f   (%d backups)\n", swin, backups
        printf "ratios and targets\n"
        printf "  keep-alives / bare, 1 address     %5.2f (>= 0.9): %s\n", real1 / bare1, verdict(real1 / bare1 >= 0.9)
        printf "  keep-alive p99, 1 address     %6.2f ms (< 5 ms): %s\n", real1p, verdict(real1p < 5)
        printf "  keep-alives / bare, %2d addresses  %5.2f (>= 0.9): %s\n", addresses, real2 / bare2, verdict(real2 / bare2 >= 0.9)
        printf "  prizes / plain durable commits    %5.2f (>= 1.0): %s\n", win / commits, verdict(win / commits >= 1.0)
        printf "  longest loop event, prize flood with backups %.2f ms (< 16 ms): %s\n", longest, verdict(longest < 16)
        printf "  errors %d, answers not 2xx %d (none): %s\n", errors, non2xx, verdict(errors + non2xx == 0)
    }'
