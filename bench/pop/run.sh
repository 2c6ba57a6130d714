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
build="${1:-build}"
[ $# -gt 0 ] && shift
command -v mpop >/dev/null || { echo "mpop is missing: apt-get install mpop" >&2; exit 2; }
exec bash "$here/../common/with_bed.sh" "$build" bench_popReceive "$@"
