#!/usr/bin/env bash
# Runs one test with HOME and the XDG folders in a fresh temporary folder,
# removed afterwards, so no test touches the real user's data.
set -u
root="$(mktemp -d "${TMPDIR:-/tmp}/tavix-test.XXXXXX")"
export HOME="$root/home"
export XDG_DATA_HOME="$HOME/.local/share"
export XDG_CONFIG_HOME="$HOME/.config"
export XDG_CACHE_HOME="$HOME/.cache"
export XDG_RUNTIME_DIR="$root/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
"$@"
rc=$?
rm -rf "$root"
exit $rc
