#!/usr/bin/env bash
# Parse throughput of MimeParse into records against the MIME library alone
# on the same 2,000 generated mails, then the peak memory of one 50 MiB mail
# (byte and text entry), and one mail of 20,000 parts of one name, each in a
# fresh process.
#
#   bench/parser/run.sh [build-dir]     (default: build)
set -euo pipefail
build="${1:-build}"
exe="$build/bin/bench_mimeParse"
[ -x "$exe" ] || { echo "missing $exe: build the tree first" >&2; exit 2; }
"$exe"
"$exe" --big 50
"$exe" --big 50 --text
"$exe" --same-name 20000
