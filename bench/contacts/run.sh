#!/usr/bin/env bash
# Contact fetch benchmark: the contact worker's whole fetch of a large list
# from the account-server fake against the same request, parse, pinyin and
# insert done by hand (bench_contactFetch). Starts its own fake (127.0.0.1,
# test CA of the build) and stops it again.
#
#   bench/contacts/run.sh [build-dir] [--entries N] [--runs n] [--dir folder] [--tmpfs folder]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
src="$(cd "$here/../.." && pwd)"
build="$(cd "${1:-build}" && pwd)"
[ $# -gt 0 ] && shift
exe="$build/bin/bench_contactFetch"
[ -x "$exe" ] || { echo "missing $exe: build the tree first" >&2; exit 2; }

state="$(mktemp -d)"
export TAVIX_FAKES_DIR="$state"
export TAVIX_TESTCA_DIR="${TAVIX_TESTCA_DIR:-$build/testca}"
stop_fake() {
  bash "$src/tests/servers/fakes_ctl.sh" stop account "$state" >/dev/null 2>&1 || true
  rm -rf "$state"
}
trap stop_fake EXIT
bash "$src/tests/servers/fakes_ctl.sh" start account "$state" "$TAVIX_TESTCA_DIR" >/dev/null
QT_QPA_PLATFORM=offscreen "$exe" "$@"
