#!/usr/bin/env bash
# IMAP receive benchmark: ThreadIMAP against mbsync (isync), same mailbox
# contents, same Dovecot, one run.
#
#   bench/imap/run.sh [build-dir] [bench options]   (default build-dir: build)
#     options: --inbox N (10000) --folder-mails N (2000) --folders N (4)
#              --runs N (1) --peer-runs N (= runs) --idle-runs N (1) --peer-no-fsync
#              --compare PROGRAM --keep; TAVIX_BENCH_WRAPPER="perf record -g -o F --"
#
# Each receive runs in a process of its own; its time and peak resident
# size (and the anonymous part, without the mapped libraries) are printed per
# run with best, median and the paired ratios to mbsync "MaxSize 1k" and, with
# --compare, to another build of bench_imapReceive. The store and mbsync's
# maildir live below TMPDIR: TMPDIR=/dev/shm for tmpfs, a disk folder for disk
# (mbsync then syncs every mail, as it does by default).
#
# Uses the test bed of the build (started here when it is not up; stopped
# again afterwards in that case). mbsync comes from Debian's isync package;
# install it by hand once: apt-get install isync
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${1:-build}"
[ $# -gt 0 ] && shift
command -v mbsync >/dev/null || { echo "mbsync is missing: apt-get install isync" >&2; exit 2; }
exec bash "$here/../common/with_bed.sh" "$build" bench_imapReceive "$@"
