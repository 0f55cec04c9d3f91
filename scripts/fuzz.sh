#!/bin/sh
# Builds the fuzz target TARGET (tests/fuzz/TARGET.cpp) with clang's
# libFuzzer and the address and undefined-behaviour sanitizers in
# build-fuzz/, and runs it for SECONDS over its corpus. New inputs go to
# build-fuzz/corpus/TARGET/ (the kept corpus tests/fuzz/corpus/TARGET/ is
# only read), findings to build-fuzz/findings/TARGET/. Further arguments go
# to the fuzzer (for example -jobs=2 -workers=2).
# With --build it builds every fuzz target, and only those, and runs none.
# With --check it does the same unoptimised in build-fuzz-check/ (the test
# command does this, so that the fuzz build keeps compiling and linking; a
# check needs no optimised code and compiles in about 60% of the time).
#
# usage: scripts/fuzz.sh TARGET SECONDS [fuzzer options...]
#        scripts/fuzz.sh --build | --check
set -eu
if [ $# -lt 1 ] || { [ "$1" != "--build" ] && [ "$1" != "--check" ] && [ $# -lt 2 ]; }; then
    echo "usage: $0 TARGET SECONDS [fuzzer options...]" >&2
    echo "       $0 --build | --check" >&2
    exit 2
fi
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build-fuzz
optimize=-O1
if [ "$1" = "--check" ]; then
    build=$top/build-fuzz-check
    optimize=-O0
fi
# Cache entries name paths relative to the checkout, as scripts/test.sh does.
export CCACHE_BASEDIR="$top" CCACHE_NOHASHDIR=1
configure() {
    if [ ! -f "$build/CMakeCache.txt" ]; then
        cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
            -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
            -DVUN_FUZZ=ON -DVUN_FUZZ_OPTIMIZE="$optimize" -DVUN_BUILD_BENCH=OFF
    fi
}
if [ "$1" = "--build" ] || [ "$1" = "--check" ]; then
    configure
    exec cmake --build "$build" -j"${FUZZ_BUILD_JOBS:-$(nproc)}" --target fuzz_targets
fi
target=$1
seconds=$2
shift 2
if [ ! -f "$top/tests/fuzz/$target.cpp" ]; then
    echo "no fuzz target $target (tests/fuzz/$target.cpp)" >&2
    exit 2
fi
configure
cmake --build "$build" -j"${FUZZ_BUILD_JOBS:-4}" --target "$target"
mkdir -p "$build/corpus/$target" "$build/findings/$target"
kept=$top/tests/fuzz/corpus/$target
mkdir -p "$kept"
exec "$build/tests/fuzz/$target" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
    -max_len=4096 -artifact_prefix="$build/findings/$target/" "$@" \
    "$build/corpus/$target" "$kept"
