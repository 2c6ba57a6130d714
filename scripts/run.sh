#!/usr/bin/env bash
# Installs, builds and starts Tavix. Only the programs are built, with what
# they lay out beside themselves; scripts/test.sh builds the rest.
set -euo pipefail
cd "$(dirname "$0")/.."
programs=(Tavix)
[ -f src/updater/main.cpp ] && programs+=(TavixUpdate)
bash scripts/build.sh "${programs[@]}"
# The web engine refuses to start its sandbox as root and ends the program.
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
exec "${TAVIX_BUILD_DIR:-build}/bin/Tavix" "$@"
