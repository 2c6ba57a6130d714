#!/usr/bin/env bash
# Installs the Debian packages needed to build, run and test Tavix.
# Idempotent: packages already present are skipped by apt.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config ninja-build
  qtbase5-dev qtbase5-dev-tools libqt5sql5-sqlite
  qtwebengine5-dev libqt5webchannel5-dev qtmultimedia5-dev
  qttools5-dev qttools5-dev-tools
  libcurl4-openssl-dev libssl-dev openssl
  libquazip1-qt5-dev libmimetic-dev
  fonts-wqy-microhei
  xvfb xauth sqlite3 python3
  # test bed: real mail servers on loopback
  dovecot-imapd dovecot-pop3d dovecot-lmtpd postfix
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

run_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# postfix must not ask questions nor configure a system mailer: the test bed
# runs its own instances with their own config directories.
echo "postfix postfix/main_mailer_type select No configuration" | run_root debconf-set-selections
run_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
run_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
