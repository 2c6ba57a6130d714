#!/usr/bin/env bash
# Installs the Debian packages needed to build, run and test Tavix.
# Idempotent: packages already present are skipped by apt.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config ninja-build
  qtbase5-dev qtbase5-dev-tools libqt5sql5-sqlite
  qtwebengine5-dev libqt5webchannel5-dev qtmultimedia5-dev
  # the new-mail sound: the media service and its WAV/MP3 decoders
  libqt5multimedia5-plugins gstreamer1.0-plugins-good
  qttools5-dev qttools5-dev-tools
  libcurl4-openssl-dev libssl-dev openssl
  libquazip1-qt5-dev libmimetic-dev
  # the HTML parser that cleans source mails before the editor shows them
  libgumbo-dev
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

# The packages' system-wide Dovecot and Postfix must not start (nor take the
# ports 25/110/143/993/995) and their post-install scripts must not depend on
# systemd: while installing, a policy-rc.d (unless one exists) keeps
# invoke-rc.d / deb-systemd-invoke from starting any service.
policy=/usr/sbin/policy-rc.d
own_policy=0
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\n# set up by Tavix scripts/setup.sh during the install only\nexit 101\n' | run_root tee "$policy" >/dev/null
  run_root chmod 755 "$policy"
  own_policy=1
fi
trap 'if [ "$own_policy" -eq 1 ]; then run_root rm -f "$policy"; fi' EXIT

run_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
run_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"

# Should a system instance run anyway (started before, or by systemd), stop it
# and keep it from starting at boot; the test bed never uses it.
for svc in dovecot postfix; do
  case " ${missing[*]} " in *" $svc"*) ;; *) continue ;; esac
  if [ -d /run/systemd/system ]; then
    run_root systemctl disable --now "$svc" >/dev/null 2>&1 || true
  elif [ -x "/etc/init.d/$svc" ]; then
    run_root env _SYSTEMCTL_SKIP_REDIRECT=1 "/etc/init.d/$svc" stop >/dev/null 2>&1 || true
    run_root update-rc.d "$svc" disable >/dev/null 2>&1 || true
  fi
done
