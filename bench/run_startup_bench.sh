#!/usr/bin/env bash
# Builds the start-up benchmark optimised (build-bench/), makes a database of
# MB megabytes once, then starts the program and a bare Qt window in turn,
# RUNS times each, and prints the median of each figure side by side with
# their ratio. The bare window starts the same way: the same binary, launch
# time, application class, home and window size, each warmed up once.
#   bench/run_startup_bench.sh [MB=30] [RUNS=5] [SECONDS=10]
# The program runs as a configured shop at rest: its cloud (the simulator)
# answers, so nothing fails. Under Xvfb when there is one: the offscreen
# platform warns on every window raise, and a warning is a logged failure.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${BENCH_IN_XVFB:-}" ] && [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
    BENCH_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1366x768x24" "$0" "$@"
fi
source bench/build_bench.sh
build_bench startup_bench
build_bench cloud-simulator
megabytes=${1:-30}
runs=${2:-5}
seconds=${3:-10}
if [ -z "${DISPLAY:-}" ]; then export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}; fi
bin="$build_dir/bin/startup_bench"
home=$(mktemp -d)
cloud_pid=
trap '[ -n "$cloud_pid" ] && kill "$cloud_pid"; rm -rf "$home"' EXIT
"$bin" fill "$home" "$megabytes" 2>/dev/null
port=${BENCH_CLOUD_PORT:-18090}
config="$home/.config/Veltrana/VeltranaPOS"
mkdir -p "$config"
cat >"$config/deployment.json" <<JSON
{
  "cloudBaseUrl": "http://127.0.0.1:$port",
  "cloudApiToken": "bench-cloud-token",
  "machineLinkToken": "bench-link-token",
  "adminAccessCode": "123456",
  "updatePublisher": "Veltrana"
}
JSON
"$build_dir/bin/cloud-simulator" --port "$port" --token bench-cloud-token \
    --agency "AG-001,Banca,C-1,Consorcio,installed" >/dev/null 2>&1 &
cloud_pid=$!
# Once each unmeasured: the first open of a file builds the indexes it lacks,
# and the first start of either reads its libraries from the disk.
"$bin" program "$home" 3 >/dev/null 2>&1
"$bin" bare "$home" 3 >/dev/null 2>&1
echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) cores)"
results=$(mktemp)
for _ in $(seq "$runs"); do
    BENCH_LAUNCHED_NS=$(date +%s%N) "$bin" program "$home" "$seconds" 2>/dev/null |
        sed 's/^/program /' >>"$results"
    BENCH_LAUNCHED_NS=$(date +%s%N) "$bin" bare "$home" "$seconds" 2>/dev/null |
        sed 's/^/bare /' >>"$results"
done
grep -q '^program first_frame_ms' "$results" || { echo "the program did not run" >&2; exit 1; }
grep -q '^bare first_frame_ms' "$results" || { echo "the bare window did not run" >&2; exit 1; }
printf '%-22s %12s %12s %8s\n' figure program bare ratio
for figure in first_frame_ms longest_event_ms longest_event_cpu_ms rss_kb pss_kb; do
    median() { grep "^$1 $figure " "$results" | awk '{print $3}' | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
    p=$(median program)
    b=$(median bare)
    printf '%-22s %12s %12s %8s\n' "$figure" "$p" "$b" "$(awk -v p="$p" -v b="$b" 'BEGIN { if (b > 0) printf "%.2f", p / b }')"
done
rm -f "$results"
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
