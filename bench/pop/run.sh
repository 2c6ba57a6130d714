#!/usr/bin/env bash
# POP3 receive benchmark: ThreadPOP against mpop (and fetchmail, when
# installed), same mailbox contents, same Dovecot, one run.
#
#   bench/pop/run.sh [build-dir] [bench options]   (default build-dir: build)
#     options: --mails N (2000) --big-share percent (3) --known N (28000) --keep
#
# Uses the test bed of the build (started here when it is not up; stopped
# again afterwards in that case). mpop and fetchmail come from Debian;
# install them by hand once: apt-get install mpop fetchmail
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
src="$(cd "$here/../.." && pwd)"
build="${1:-build}"
[ $# -gt 0 ] && shift
build="$(cd "$build" && pwd)"
exe="$build/bin/bench_popReceive"
[ -x "$exe" ] || { echo "missing $exe: build the tree first" >&2; exit 2; }
command -v mpop >/dev/null || { echo "mpop is missing: apt-get install mpop" >&2; exit 2; }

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
