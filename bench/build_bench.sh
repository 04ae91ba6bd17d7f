# Sourced by the bench/run_*.sh scripts from the project root: the optimised
# tree (build-bench/, or $BENCH_BUILD_DIR, relative to the root or absolute),
# configured once, and one benchmark built in it. $build_dir is absolute.
build_dir=$(realpath -m "${BENCH_BUILD_DIR:-build-bench}")

build_bench() { # target
    if [ ! -f "$build_dir/CMakeCache.txt" ]; then
        cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DVELTRANA_BUILD_BENCH=ON \
            -DVELTRANA_BUILD_TESTS=OFF
    else
        # Learns of benchmarks added since (a few seconds).
        cmake -S . -B "$build_dir" >/dev/null
    fi
    cmake --build "$build_dir" --target "$1" --parallel "$(nproc)"
}

# Starts a server in the background with its stderr in a file, and waits for
# its "ready <port>" line: sets $server_pid and $server_port. Fails (with the
# server's output) when it ends or stays silent for a minute.
start_bench_server() { # stderr-file command...
    local err=$1
    shift
    : >"$err"
    "$@" >/dev/null 2>>"$err" &
    server_pid=$!
    server_port=""
    local waited=0
    while [ -z "$server_port" ]; do
        server_port=$(awk '/^ready/ {print $2; exit}' "$err")
        [ -n "$server_port" ] && return 0
        if ! kill -0 "$server_pid" 2>/dev/null; then
            echo "the server ended before it was ready:" >&2
            cat "$err" >&2
            return 1
        fi
        if [ "$waited" -ge 600 ]; then
            echo "the server was not ready within a minute:" >&2
            cat "$err" >&2
            return 1
        fi
        sleep 0.1
        waited=$((waited + 1))
    done
}
