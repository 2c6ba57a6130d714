#!/usr/bin/env bash
# Installs, builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
BUILD="${TAVIX_BUILD_DIR:-build}"
jobs="$(nproc)"; [ "$jobs" -gt 8 ] && jobs=8
ctest --test-dir "$BUILD" --output-on-failure -j"$jobs" "$@"
