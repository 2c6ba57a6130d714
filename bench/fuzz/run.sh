#!/usr/bin/env bash
# Runs the MIME parse fuzzer for a number of seconds (default 600) on a copy
# of the fixture corpus; crashes land in bench/fuzz/artifacts/.
#
#   bench/fuzz/run.sh <fuzz-build-dir> [seconds]
set -euo pipefail
build="${1:?fuzz build folder}"
seconds="${2:-600}"
here="$(cd "$(dirname "$0")" && pwd)"
exe="$build/bin/fuzz_mimeParse"
[ -x "$exe" ] || { echo "missing $exe (see bench/fuzz/CMakeLists.txt)" >&2; exit 2; }
corpus="$(mktemp -d)"
trap 'rm -rf "$corpus"' EXIT
cp "$here"/../../tests/data/mail/*.eml "$corpus"/
mkdir -p "$here/artifacts"
ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1 \
  "$exe" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=4096 \
  -artifact_prefix="$here/artifacts/" -print_final_stats=1 "$corpus"
