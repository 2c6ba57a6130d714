#!/usr/bin/env bash
# Receiving into the shown Inbox of an offscreen main window (10,000 rows
# shown) against the receiver alone, POP3 and IMAP headers, on the bed.
#
#   bench/receivegui/run.sh [build-dir] [--mails N] [--preload N] [--runs N] [--protocol pop|imap|both]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${1:-build}"
[ $# -gt 0 ] && shift
exec bash "$here/../common/with_bed.sh" "$build" bench_receiveGui "$@"
