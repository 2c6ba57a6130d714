#!/usr/bin/env bash
# Runs a benchmark program of the build against the build's test bed, which
# is started here when it is not up (and stopped again afterwards then).
#
#   bench/common/with_bed.sh BUILD-DIR PROGRAM [program options]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
src="$(cd "$here/../.." && pwd)"
build="$(cd "$1" && pwd)"
exe="$build/bin/$2"
shift 2
[ -x "$exe" ] || { echo "missing $exe: build the tree first" >&2; exit 2; }

export TAVIX_BED_DIR="${TAVIX_BED_DIR:-$build/testbed}"
export TAVIX_TESTCA_DIR="${TAVIX_TESTCA_DIR:-$build/testca}"
export TAVIX_BED_SH="$src/tests/servers/bed.sh"
started=0
if ! bash "$TAVIX_BED_SH" status >/dev/null 2>&1; then
  bash "$src/tests/servers/make_test_ca.sh" "$TAVIX_TESTCA_DIR" >/dev/null
  TAVIX_BED_TIMEOUT=60 bash "$TAVIX_BED_SH" start >/dev/null
  started=1
fi
stop_bed() { [ "$started" = 1 ] && bash "$TAVIX_BED_SH" stop >/dev/null 2>&1 || true; }
trap stop_bed EXIT

QT_QPA_PLATFORM=offscreen "$exe" "$@"
