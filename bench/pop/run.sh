#!/usr/bin/env bash
# POP3 receive benchmark: ThreadPOP against mpop (pipelining off and on) and
# the plain libcurl floor over one connection (bench_popCurlFloor), same
# mailbox contents, same Dovecot, alternated rounds with paired ratios.
#
#   bench/pop/run.sh [build-dir] [bench options]   (default build-dir: build)
#     options: --mails N (2000) --big-share percent (3) --runs N (5)
#              --known N (0: extra known ids given to both idle runs) --keep
#              --tavix-only
#
# The store and the maildirs live below TMPDIR: TMPDIR=/dev/shm for tmpfs, a
# disk folder for disk (mpop then syncs every mail, as it does by default).
#
# Uses the test bed of the build (started here when it is not up; stopped
# again afterwards in that case). mpop comes from Debian; install it by hand
# once: apt-get install mpop
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${1:-build}"
[ $# -gt 0 ] && shift
command -v mpop >/dev/null || { echo "mpop is missing: apt-get install mpop" >&2; exit 2; }
exec bash "$here/../common/with_bed.sh" "$build" bench_popReceive "$@"
