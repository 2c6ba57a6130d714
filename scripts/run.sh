#!/usr/bin/env bash
# Installs, builds and starts Tavix.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
exec "${TAVIX_BUILD_DIR:-build}/bin/Tavix" "$@"
