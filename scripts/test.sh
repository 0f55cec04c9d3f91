#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test with
# AddressSanitizer and UBSan in build-asan/, then builds optimised in
# build-rel/ and runs the unit tests and the script and program checks of
# vun again, where faults that only the optimiser exposes show. Each
# configuration keeps its own folder, so neither run reconfigures or rebuilds
# the other; ccache serves both. The benchmarks are built, never run, and only
# in the Release build, where they are meant to measure. Last, the fuzz
# targets are built unoptimised with clang in build-fuzz-check/ (built only,
# not run), so that the fuzz build keeps building with the compiler deps.sh
# installs.
# On CI (CI set in the environment) the clone is thrown away after the run,
# so each build folder is removed once its tests have passed: the run then
# needs the disk of one build at a time (the sanitizer build is about
# 4.5 GB, the fuzz check about 3 GB) besides the compiler cache.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
# Folders include only their own floor and those below.
python3 scripts/check_includes.py
# C++ files changed since the last whole-tree formatting keep its layout.
bash scripts/check_format.sh
jobs="$(nproc)"
# A full disk shows as a linker crash in the middle of the build; the free
# space printed first says why.
echo "free disk space: $(df -Ph . | awk 'NR == 2 { print $4 }') in $(pwd)"
# Cache entries name paths relative to the checkout, so a fresh clone in
# another folder reuses what an earlier build compiled of the library (the
# batches of test files name their files by full path).
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1

# build_and_test FOLDER CMAKE-OPTIONS...
build_and_test() {
    local folder="$1"
    shift
    cmake -S . -B "$folder" -G Ninja "$@"
    cmake --build "$folder" -j"$jobs"
    # Two tests more than cores: a part of the tests waits on servers,
    # peers and child processes, and on two cores a quarter of the run was
    # idle.
    (cd "$folder" && ctest --output-on-failure -j"$((jobs + 2))")
    done_with "$folder"
}

# done_with FOLDER: on CI, the build folder is not needed after its tests.
done_with() {
    if [ -n "${CI:-}" ]; then
        rm -rf "$1"
    fi
}

# The test files compile in batches (tests/CMakeLists.txt): a fifth less
# compile time, which is most of the run on a small machine.
build_and_test build-asan -DCMAKE_BUILD_TYPE=Debug -DVUN_SANITIZE=ON -DVUN_BUILD_BENCH=OFF \
    -DVUN_UNITY_TESTS=ON
build_and_test build-rel -DCMAKE_BUILD_TYPE=Release -DVUN_TEST_PROGRAMS=vun -DVUN_UNITY_TESTS=ON
FUZZ_BUILD_JOBS="$jobs" sh scripts/fuzz.sh --check
done_with build-fuzz-check
