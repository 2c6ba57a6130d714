#!/usr/bin/env bash
# Runs the MIME parse fuzzer for a number of seconds (default 600) on a copy
# of the fixture corpus and the seeds below seeds/ (lone CR line ends, mbox
# form), in one or more parallel jobs; crashes land in
# bench/fuzz/artifacts/ and each job's log is summed up at the end.
#
#   bench/fuzz/run.sh <fuzz-build-dir> [seconds] [jobs]
set -euo pipefail
build="$(cd "${1:?fuzz build folder}" && pwd)"
seconds="${2:-600}"
jobs="${3:-1}"
here="$(cd "$(dirname "$0")" && pwd)"
exe="$build/bin/fuzz_mimeParse"
[ -x "$exe" ] || { echo "missing $exe (see bench/fuzz/CMakeLists.txt)" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$here/artifacts"
cp "$here"/../../tests/data/mail/*.eml "$work/corpus"/
cp "$here"/seeds/* "$work/corpus"/
cd "$work"
export ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1
args=(-max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=4096
      -artifact_prefix="$here/artifacts/" -print_final_stats=1)
if [ "$jobs" -gt 1 ]; then
  "$exe" "${args[@]}" -jobs="$jobs" -workers="$jobs" corpus > /dev/null 2>&1 || true
  for log in fuzz-*.log; do
    echo "== $log"; grep -E "^(Done|stat::|==[0-9]+==ERROR|SUMMARY)" "$log" || true
  done
else
  "$exe" "${args[@]}" corpus
fi
ls -1 "$here/artifacts" 2>/dev/null | sed 's/^/artifact: /'
