#!/usr/bin/env bash
# Installs what is needed and builds Tavix into ./build (or $TAVIX_BUILD_DIR):
#   scripts/build.sh              everything (programs, tests, benchmarks, tools)
#   scripts/build.sh TARGET...    only those targets and what they depend on
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
BUILD="${TAVIX_BUILD_DIR:-build}"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$BUILD" -j"$(nproc)" "${targets[@]}"
