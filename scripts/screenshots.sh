#!/usr/bin/env bash
# Renders every window and dialog offscreen (the web-engine windows on a
# virtual X display, xvfb-run), in the three languages, into PNG files for
# review (after a build):
#   scripts/screenshots.sh [build folder]      (default: build)
# The pictures go to <build folder>/screenshots/. Runs in a throw-away HOME
# so no user data is read or written.
set -eu
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
program="$build/bin/tavix_screenshots"
if [ ! -x "$program" ]; then
  echo "no $program: build first (cmake --build $build)" >&2
  exit 2
fi
out="$build/screenshots"
rm -rf "$out"
mkdir -p "$out"
home="$(mktemp -d "${TMPDIR:-/tmp}/tavix-shots.XXXXXX")"
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/run" && chmod 700 "$home/run"
HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run" QT_QPA_PLATFORM=offscreen \
  "$program" "$out"
if ! command -v xvfb-run >/dev/null; then
  echo "no xvfb-run (package xvfb): the web-engine windows are not rendered" >&2
  exit 3
fi
# The web engine's sandbox cannot run as root.
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1600x1200x24" "$program" --web "$out"
