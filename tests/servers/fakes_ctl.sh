#!/usr/bin/env bash
# fakes_ctl.sh start account STATEDIR TESTCADIR
# fakes_ctl.sh start file    STATEDIR KEY
# fakes_ctl.sh stop  account|file STATEDIR
#
# Starts a local fake in the background (127.0.0.1 only) and waits until it
# listens, or stops the one this script started, by the process id it
# recorded in STATEDIR/<name>.pid.
#
# The fake takes free ports when it starts and publishes them in
# STATEDIR/<name>.json ({"pid", "port", "untrusted_port"}), which the tests
# read; two builds' runs on one machine never meet.  TAVIX_ACCOUNT_FAKE_PORT,
# TAVIX_ACCOUNT_FAKE_UNTRUSTED_PORT and TAVIX_FILE_FAKE_PORT fix a port instead.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
action=${1:?action}
name=${2:?name}
state=${3:?state dir}
mkdir -p "$state"
pidfile=$state/$name.pid
ready=$state/$name.json
log=$state/$name.log

stop_recorded() {
  [ -s "$pidfile" ] || return 0
  local pid
  pid=$(cat "$pidfile")
  # Only a process that is still our fake: pids are reused.
  if [ -r "/proc/$pid/cmdline" ] && tr '\0' ' ' <"/proc/$pid/cmdline" | grep -q "${name}_fake.py"; then
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null || true
  fi
  rm -f "$pidfile" "$ready"
}

case $action in
stop)
  stop_recorded
  exit 0
  ;;
start)
  stop_recorded
  case $name in
  account)
    ca=${4:?test CA dir}
    port=${TAVIX_ACCOUNT_FAKE_PORT:-0}
    uport=${TAVIX_ACCOUNT_FAKE_UNTRUSTED_PORT:-0}
    "$here/make_test_ca.sh" "$ca" >/dev/null
    cmd=(python3 "$here/account_fake.py" --port "$port" --cert "$ca/server.pem" --key "$ca/server.key"
         --untrusted-port "$uport" --untrusted-cert "$ca/untrusted/server.pem"
         --untrusted-key "$ca/untrusted/server.key" --ready-file "$ready")
    ;;
  file)
    key=${4:?signing key}
    port=${TAVIX_FILE_FAKE_PORT:-0}
    cmd=(python3 "$here/file_fake.py" --port "$port" --key "$key" --ready-file "$ready")
    ;;
  *)
    echo "fakes_ctl: unknown fake $name" >&2
    exit 2
    ;;
  esac
  rm -f "$ready"
  setsid "${cmd[@]}" >"$log" 2>&1 </dev/null &
  echo $! >"$pidfile"
  for _ in $(seq 100); do
    if [ -s "$ready" ]; then
      echo "fakes_ctl: $name fake listening (pid $(cat "$pidfile")): $(cat "$ready")"
      exit 0
    fi
    if ! kill -0 "$(cat "$pidfile")" 2>/dev/null; then
      echo "fakes_ctl: $name fake did not start:" >&2
      cat "$log" >&2
      rm -f "$pidfile"
      exit 1
    fi
    sleep 0.1
  done
  echo "fakes_ctl: $name fake not ready after 10 s" >&2
  cat "$log" >&2
  stop_recorded
  exit 1
  ;;
*)
  echo "usage: $0 start|stop account|file STATEDIR ..." >&2
  exit 2
  ;;
esac
