#!/usr/bin/env bash
# IMAP receive benchmark: ThreadIMAP against mbsync (isync), same mailbox
# contents, same Dovecot, one run.
#
#   bench/imap/run.sh [build-dir] [bench options]   (default build-dir: build)
#     options: --inbox N (10000) --folder-mails N (2000) --folders N (4) --keep
#
# Uses the test bed of the build (started here when it is not up; stopped
# again afterwards in that case). mbsync comes from Debian's isync package;
# install it by hand once: apt-get install isync
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
src="$(cd "$here/../.." && pwd)"
build="${1:-build}"
[ $# -gt 0 ] && shift
build="$(cd "$build" && pwd)"
exe="$build/bin/bench_imapReceive"
[ -x "$exe" ] || { echo "missing $exe: build the tree first" >&2; exit 2; }
command -v mbsync >/dev/null || { echo "mbsync is missing: apt-get install isync" >&2; exit 2; }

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
