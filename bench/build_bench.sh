# Sourced by the bench/run_*.sh scripts from the project root: the optimised
# tree (build-bench/, or $BENCH_BUILD_DIR), configured once, and one
# benchmark built in it.
build_dir=${BENCH_BUILD_DIR:-build-bench}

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
