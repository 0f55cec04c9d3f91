#!/usr/bin/env bash
# Installs what is missing, builds vun and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVUN_BUILD_TESTS=OFF -DVUN_BUILD_BENCH=OFF
cmake --build build -j"$(nproc)"
exec build/vun "$@"
