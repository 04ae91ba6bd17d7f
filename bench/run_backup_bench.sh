#!/usr/bin/env bash
# Builds the backup benchmark (release) and runs it on a scratch data directory
# on the build disk (not tmpfs: a durable commit must pay for a real fsync):
#   bench/run_backup_bench.sh [rows] [rounds] [window seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/build_bench.sh
build_bench backup_bench
scratch=$(mktemp -d "$build_dir/scratch.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export TZ=${TZ:-:/etc/localtime}
uptime
HOME="$scratch" "$build_dir/bin/backup_bench" "$@"
