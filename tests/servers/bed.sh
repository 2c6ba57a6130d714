#!/usr/bin/env bash
# bed.sh — the Tavix mail-server test bed: real Dovecot (IMAP, POP3, LMTP) and
# Postfix (submission) plus a recording SMTP sink, all on 127.0.0.1 only,
# on unprivileged ports, in one run directory.  See README.md beside this file.
#
#   bed.sh start [--keep]          start (or restart) the whole bed; without
#                                  --keep every mailbox, queue, sink record,
#                                  log and added user is wiped first
#   bed.sh stop                    stop everything the bed started (bounded)
#   bed.sh status                  show what runs; exit 0 only if all is up
#   bed.sh info                    print accounts, host and ports
#   bed.sh env                     print shell assignments (eval "$(bed.sh env)")
#   bed.sh adduser USER PASS       add or re-password a user (USER or USER@tavix.test)
#   bed.sh save USER FOLDER FILE   put a message straight into a mailbox
#   bed.sh list USER               list the user's folders (IMAP, modified UTF-7)
#   bed.sh fetch USER FIELDS SEARCH...   doveadm fetch for that user
#   bed.sh doveadm ARGS...         doveadm pointed at the bed's Dovecot
#   bed.sh postconf ARGS...        postconf pointed at the bed's Postfix
#   bed.sh logs                    tail every log of the bed
#
# Environment:
#   TAVIX_BED_DIR      run directory (default /tmp/tavix-bed)
#   TAVIX_TESTCA_DIR   test CA directory (default $TAVIX_BED_DIR/ca), made by
#                      make_test_ca.sh if it does not hold a valid set
#   TAVIX_BED_TIMEOUT  seconds to wait for the bed to come up (default 30)
#   TAVIX_PYTHON       python3 interpreter for the sink (default python3)
#   TAVIX_BED_<NAME>_PORT  fix one port (IMAP IMAPS POP3 POP3S LMTP
#                      SUBMISSION SUBMISSIONS SINK); the others are chosen
#                      free at start and published in bed.json / bed.env.
set -euo pipefail
umask 022
export LC_ALL=C

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd -P)
PROG=bed.sh

HOST=127.0.0.1
DOMAIN=tavix.test
# The ports: chosen free by "start" (or taken from TAVIX_BED_<NAME>_PORT),
# read back from the running bed's bed.env by every other command.
PORT_NAMES=(IMAP IMAPS POP3 POP3S LMTP SUBMISSION SUBMISSIONS SINK)
IMAP_PORT= IMAPS_PORT= POP3_PORT= POP3S_PORT= LMTP_PORT= SUBMISSION_PORT= SUBMISSIONS_PORT= SINK_PORT=
PORTS_LOCK=/tmp/tavix-bed-ports.lock
TIMEOUT=${TAVIX_BED_TIMEOUT:-30}
PYTHON=${TAVIX_PYTHON:-python3}
VMAIL_USER=vmail

# The default accounts: address, password.  carol's password holds characters
# that need quoting/escaping on the wire and in URLs on purpose.
DEFAULT_USERS=(
  "alice@$DOMAIN" "alice-Pw-1"
  "bob@$DOMAIN"   "bob-Pw-2"
  "carol@$DOMAIN" "c@r:l %pw-3"
)

say()  { echo "$PROG: $*" >&2; }
die()  { say "ERROR: $*"; exit 1; }

# ---------------------------------------------------------------------------
# Run directory.  Dovecot's auth and mail processes and Postfix's daemons run
# as other users, so every folder on the way to the run directory must be
# searchable by "others".  If the requested place is not (a 0700 mktemp
# folder, /root, ...) or its path is too long for unix sockets, the bed lives
# in /tmp/tavix-bed-<hash of the requested path> and the requested path
# becomes a symlink to it.
# ---------------------------------------------------------------------------
searchable_path() { # DIR: all existing ancestors (and DIR) have o+x
  local d=$1 mode
  while :; do
    if [ -e "$d" ]; then
      mode=$(stat -L -c %A "$d") || return 1
      case ${mode:9:1} in x|t) ;; *) return 1 ;; esac
    fi
    [ "$d" = / ] && return 0
    d=$(dirname "$d")
  done
}

REQ_DIR=${TAVIX_BED_DIR:-/tmp/tavix-bed}
REQ_ABS=$(realpath -m -- "$REQ_DIR")
if searchable_path "$REQ_ABS" && [ ${#REQ_ABS} -le 70 ]; then
  BED=$REQ_ABS
else
  BED=/tmp/tavix-bed-$(printf %s "$(realpath -m -s -- "$REQ_DIR")" | sha256sum | cut -c1-12)
fi
ID=$(printf %s "$BED" | sha256sum | cut -c1-8)
INSTANCE=tavix-bed-$ID

CA_DIR=${TAVIX_TESTCA_DIR:-$BED/ca}
LOGS=$BED/logs
DV=$BED/dovecot
DV_CONF=$DV/dovecot.conf
DV_RUN=$DV/run
DV_USERS=$DV/users
PF=$BED/postfix
PF_CONF=$PF/etc
MAILROOT=$BED/mail
SINK_DIR=$BED/sink
SINK_PID=$BED/sink.pid

link_requested_dir() {
  [ "$BED" = "$REQ_ABS" ] && return 0
  local req
  req=$(realpath -m -s -- "$REQ_DIR")
  if [ -L "$req" ]; then
    [ "$(readlink -- "$req")" = "$BED" ] && return 0
    rm -f -- "$req"
  elif [ -d "$req" ]; then
    if [ -e "$req/.tavix-bed" ] || [ -z "$(ls -A -- "$req")" ]; then
      rm -rf -- "$req"
    else
      die "$req is not searchable by the mail daemons' users (or too long) and is a non-empty folder that is not a test bed; choose another TAVIX_BED_DIR"
    fi
  elif [ -e "$req" ]; then
    die "$req exists and is not a folder"
  fi
  mkdir -p -- "$(dirname -- "$req")"
  ln -s -- "$BED" "$req"
  say "note: $req is not reachable by the mail daemons' users; the bed lives in $BED ($req links to it)"
}

# ---------------------------------------------------------------------------
# helpers
# ---------------------------------------------------------------------------
need_root() {
  [ "$(id -u)" -eq 0 ] || die "the test bed needs root (Dovecot and Postfix switch users); run as root"
}

need_tools() {
  local t missing=()
  for t in dovecot doveadm doveconf postfix postconf openssl "$PYTHON" timeout flock setsid useradd; do
    command -v "$t" >/dev/null 2>&1 || missing+=("$t")
  done
  [ -x /usr/lib/dovecot/imap ] || missing+=("dovecot-imapd")
  [ -x /usr/lib/dovecot/pop3 ] || missing+=("dovecot-pop3d")
  [ -x /usr/lib/dovecot/lmtp ] || missing+=("dovecot-lmtpd")
  [ ${#missing[@]} -eq 0 ] || die "missing: ${missing[*]} (install them with scripts/setup.sh)"
  getent passwd postfix >/dev/null && getent group postdrop >/dev/null \
    || die "the system's postfix user or postdrop group is missing (install the postfix package)"
  getent passwd dovecot >/dev/null && getent passwd dovenull >/dev/null \
    || die "the system's dovecot/dovenull users are missing (install dovecot-core)"
}

ensure_vmail_user() {
  if ! getent passwd "$VMAIL_USER" >/dev/null; then
    useradd --system --user-group --no-create-home --home-dir /nonexistent \
      --shell /usr/sbin/nologin --comment "Tavix test bed mailboxes" "$VMAIL_USER" 2>/dev/null || true
    getent passwd "$VMAIL_USER" >/dev/null || die "could not create the system user $VMAIL_USER"
  fi
  VUID=$(id -u "$VMAIL_USER")
  VGID=$(id -g "$VMAIL_USER")
}

# alive and not a zombie (pid 1 of a container may never reap daemons' zombies)
pid_alive() {
  [ -n "${1:-}" ] && kill -0 "$1" 2>/dev/null || return 1
  local state
  state=$(awk '/^State:/ { print $2; exit }' "/proc/$1/status" 2>/dev/null) || return 1
  [ -n "$state" ] && [ "$state" != Z ] && [ "$state" != X ]
}

read_pid() { # FILE
  local p=""
  [ -r "$1" ] && read -r p _ <"$1" 2>/dev/null || true
  p=${p//[!0-9]/}
  printf %s "$p"
}

# Is PID the process we started?  (guards against recycled pids)
pid_is() { # PID KIND
  local pid=$1 kind=$2 cmd env
  pid_alive "$pid" || return 1
  cmd=$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null) || return 1
  case $kind in
    dovecot) [[ $cmd == *dovecot* && $cmd == *"$DV_CONF"* ]] ;;
    postfix)
      env=$(tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null) || return 1
      [[ $cmd == *master* ]] && grep -qxF "MAIL_CONFIG=$PF_CONF" <<<"$env" ;;
    sink) [[ $cmd == *smtp_sink.py* && $cmd == *"$SINK_DIR"* ]] ;;
  esac
}

dovecot_pid() { local p; p=$(read_pid "$DV_RUN/master.pid"); pid_is "$p" dovecot && echo "$p"; }
postfix_pid() { local p; p=$(read_pid "$PF/queue/pid/master.pid"); pid_is "$p" postfix && echo "$p"; }
sink_pid()    { local p; p=$(read_pid "$SINK_PID"); pid_is "$p" sink && echo "$p"; }

wait_gone() { # PID SECONDS
  local pid=$1 n=$(( $2 * 10 ))
  while pid_alive "$pid" && [ $n -gt 0 ]; do sleep 0.1; n=$((n - 1)); done
  ! pid_alive "$pid"
}

# Ports of the bed in this run directory, from its bed.env; empty when none.
load_ports() {
  local n v
  [ -r "$BED/bed.env" ] || return 0
  for n in "${PORT_NAMES[@]}"; do
    v=$(sed -n "s/^TAVIX_BED_${n}_PORT=\([0-9]*\)\$/\1/p" "$BED/bed.env" | tail -n 1)
    printf -v "${n}_PORT" %s "$v"
  done
}

# Fills the port variables for a start: TAVIX_BED_<NAME>_PORT where given,
# else a port that is free now.  The free ones come from below the kernel's
# ephemeral range, so an outgoing connection cannot take one before the
# daemons bind it; the caller holds $PORTS_LOCK until they listen, so two
# beds starting at once never pick the same ones.
choose_ports() {
  local n v fixed=() want=0 picked=()
  for n in "${PORT_NAMES[@]}"; do
    v=$(printenv "TAVIX_BED_${n}_PORT" || true)
    if [ -n "$v" ]; then
      [[ $v =~ ^[0-9]+$ ]] && [ "$v" -gt 0 ] && [ "$v" -lt 65536 ] || die "TAVIX_BED_${n}_PORT=$v is not a port"
      fixed+=("$v")
    else
      want=$((want + 1))
    fi
  done
  if [ $want -gt 0 ]; then
    mapfile -t picked < <("$PYTHON" - "$want" "${fixed[@]}" <<'PY'
import random, socket, sys
want, taken = int(sys.argv[1]), {int(p) for p in sys.argv[2:]}
try:
    low, high = (int(x) for x in open("/proc/sys/net/ipv4/ip_local_port_range").read().split())
except (OSError, ValueError):
    low, high = 32768, 60999
lo, hi = (20000, low - 1) if low > 21000 else (high + 1, 65535)
held, out = [], []
for _ in range(5000):
    if len(out) == want:
        break
    p = random.randint(lo, hi)
    if p in taken:
        continue
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    try:
        s.bind(("127.0.0.1", p))
    except OSError:
        s.close()
        continue
    taken.add(p)
    held.append(s)
    out.append(p)
print("\n".join(map(str, out)))
PY
    )
    [ ${#picked[@]} -eq $want ] || die "could not find $want free ports on $HOST"
  fi
  for n in "${PORT_NAMES[@]}"; do
    v=$(printenv "TAVIX_BED_${n}_PORT" || true)
    if [ -z "$v" ]; then
      v=${picked[0]}
      picked=("${picked[@]:1}")
    fi
    printf -v "${n}_PORT" %s "$v"
  done
}

port_busy() { timeout 2 bash -c "exec 3<>/dev/tcp/$HOST/$1" 2>/dev/null; }

# first line the server sends on a plain port ("" if none within 2 s)
banner() {
  timeout 3 bash -c "exec 3<>/dev/tcp/$HOST/$1 || exit 1; IFS= read -r -t 2 l <&3 && printf '%s' \"\$l\"" 2>/dev/null || true
}

# TLS handshake verified against the test CA and host name "localhost"
tls_ok() { # PORT [starttls-proto]
  local extra=()
  [ -n "${2:-}" ] && extra=(-starttls "$2")
  timeout 5 openssl s_client -connect "$HOST:$1" "${extra[@]}" -CAfile "$CA_DIR/ca.pem" \
    -verify_return_error -verify_hostname localhost -servername localhost </dev/null >/dev/null 2>&1
}

log_tails() {
  local f
  for f in "$LOGS/start.log" "$LOGS/dovecot.log" "$LOGS/postfix.log" "$LOGS/sink.log"; do
    [ -s "$f" ] || continue
    echo "----- last lines of $f -----" >&2
    tail -n 40 "$f" >&2
  done
}

norm_user() { # USER -> user@tavix.test (lower case)
  local u=${1,,}
  [[ $u == *@* ]] || u=$u@$DOMAIN
  [[ $u =~ ^[a-z0-9][a-z0-9._+-]*@tavix\.test$ ]] || die "bad user name '$1' (want name or name@$DOMAIN, letters digits . _ + -)"
  printf %s "$u"
}

json_str() { # escape for a JSON string
  local s=$1
  s=${s//\\/\\\\}; s=${s//\"/\\\"}
  printf '"%s"' "$s"
}

# ---------------------------------------------------------------------------
# users
# ---------------------------------------------------------------------------
add_user() { # ADDRESS PASSWORD  (needs $VUID $VGID)
  local user=$1 pass=$2 local_part hash home tmp
  [ -n "$pass" ] || die "empty password"
  [[ $pass != *$'\n'* ]] || die "password must be one line"
  local_part=${user%@*}
  home=$MAILROOT/$DOMAIN/$local_part
  hash=$(printf '%s\n' "$pass" | openssl passwd -6 -stdin) || die "openssl passwd failed"
  (
    flock -w 20 8 || die "could not lock the user list"
    # Dovecot re-reads the file only when its mtime (in seconds) or size
    # changes: a new password of the same length set within the second of
    # the last change would look unchanged. So the new file's mtime always
    # differs from the old one's, which must be read before anything
    # touches the file.
    local prev now
    prev=$(stat -c %Y "$DV_USERS" 2>/dev/null || echo 0)
    now=$(date +%s)
    [ -e "$DV_USERS" ] || : >"$DV_USERS"
    [ -e "$PF_CONF/vmailbox" ] || : >"$PF_CONF/vmailbox"
    tmp=$(mktemp "$DV_USERS.XXXXXX")
    { awk -F: -v u="$user" '$1 != u' "$DV_USERS"
      echo "$user:{SHA512-CRYPT}$hash:$VUID:$VGID::$home::"
    } | sort -u >"$tmp"
    chgrp dovecot "$tmp"; chmod 0640 "$tmp"
    touch -d "@$(( now > prev ? now : prev + 1 ))" "$tmp"
    mv -f "$tmp" "$DV_USERS"
    tmp=$(mktemp "$PF_CONF/vmailbox.XXXXXX")
    { awk -v u="$user" '$1 != u' "$PF_CONF/vmailbox"; echo "$user OK"; } | sort -u >"$tmp"
    chmod 0644 "$tmp"
    # Postfix waits ("cool down") while a texthash file is younger than ~2 s;
    # the file is complete once renamed, so date it back.
    touch -d "@$(( $(date +%s) - 10 ))" "$tmp"
    mv -f "$tmp" "$PF_CONF/vmailbox"
  ) 8>"$BED/users.lock"
  install -d -o "$VMAIL_USER" -g "$VMAIL_USER" -m 0700 "$home"
}

# ---------------------------------------------------------------------------
# configuration
# ---------------------------------------------------------------------------
write_dovecot_conf() {
  local dh=""
  [ -r /usr/share/dovecot/dh.pem ] && dh="ssl_dh = </usr/share/dovecot/dh.pem"
  cat >"$DV_CONF" <<EOF
# Tavix test bed Dovecot configuration — generated by tests/servers/bed.sh on
# every start; edits are lost.
instance_name = $INSTANCE
base_dir = $DV_RUN
state_dir = $DV/state
listen = $HOST
protocols = imap pop3 lmtp
hostname = mail.$DOMAIN
postmaster_address = postmaster@$DOMAIN
login_greeting = Tavix test bed ready.

log_path = $LOGS/dovecot.log
info_log_path = $LOGS/dovecot.log
debug_log_path = $LOGS/dovecot.log
log_timestamp = "%Y-%m-%d %H:%M:%S "
auth_verbose = yes
auth_verbose_passwords = no

# Plain-text authentication also on the plain ports, as the providers that the
# client talks to allow it.
disable_plaintext_auth = no
auth_mechanisms = plain login
auth_failure_delay = 0
auth_cache_size = 0

ssl = yes
ssl_cert = <$CA_DIR/server.pem
ssl_key = <$CA_DIR/server.key
ssl_min_protocol = TLSv1.2
$dh

first_valid_uid = $VUID
last_valid_uid = $VUID
first_valid_gid = $VGID
last_valid_gid = $VGID
mail_location = maildir:~/Maildir:LAYOUT=fs
mail_max_userip_connections = 200
pop3_uidl_format = %08Xu%08Xv
recipient_delimiter = +

passdb {
  driver = passwd-file
  args = scheme=SHA512-CRYPT username_format=%Lu $DV_USERS
}
userdb {
  driver = passwd-file
  args = username_format=%Lu $DV_USERS
}

# Folders of every user.  Names here are UTF-8; IMAP shows them in modified
# UTF-7: 已发送 = &XfJT0ZAB-, 已删除 = &XfJSIJZk-, 垃圾邮件 = &V4NXPpCuTvY-.
namespace inbox {
  inbox = yes
  prefix =
  separator = /
  mailbox Drafts {
    special_use = \\Drafts
    auto = subscribe
  }
  mailbox 已发送 {
    special_use = \\Sent
    auto = subscribe
  }
  mailbox 已删除 {
    special_use = \\Trash
    auto = subscribe
  }
  mailbox 垃圾邮件 {
    special_use = \\Junk
    auto = subscribe
  }
}

service imap-login {
  inet_listener imap {
    address = $HOST
    port = $IMAP_PORT
  }
  inet_listener imaps {
    address = $HOST
    port = $IMAPS_PORT
    ssl = yes
  }
}
service pop3-login {
  inet_listener pop3 {
    address = $HOST
    port = $POP3_PORT
  }
  inet_listener pop3s {
    address = $HOST
    port = $POP3S_PORT
    ssl = yes
  }
}
service lmtp {
  unix_listener lmtp {
    mode = 0660
    user = postfix
    group = postfix
  }
  inet_listener lmtp {
    address = $HOST
    port = $LMTP_PORT
  }
}
# no growing delay after failed logins from 127.0.0.1 (tests fail logins on purpose)
service anvil {
  unix_listener anvil-auth-penalty {
    mode = 0
  }
}
service auth {
  unix_listener auth-postfix {
    mode = 0660
    user = postfix
    group = postfix
  }
}
protocol lmtp {
  auth_username_format = %Lu
}
EOF
}

write_postfix_conf() {
  cat >"$PF_CONF/main.cf" <<EOF
# Tavix test bed Postfix configuration — generated by tests/servers/bed.sh on
# every start; edits are lost.  Nothing ever leaves the machine: the only
# destination is the virtual domain $DOMAIN, delivered over LMTP into the
# bed's Dovecot; every other recipient is refused at RCPT time.
compatibility_level = 3.6
queue_directory = $PF/queue
data_directory = $PF/data
command_directory = /usr/sbin
daemon_directory = /usr/lib/postfix/sbin
meta_directory = /etc/postfix
shlib_directory = /usr/lib/postfix
mail_owner = postfix
setgid_group = postdrop
syslog_name = $INSTANCE
maillog_file = $LOGS/postfix.log
maillog_file_prefixes = $LOGS

myhostname = mail.$DOMAIN
mydomain = $DOMAIN
myorigin = \$mydomain
mydestination =
inet_interfaces = $HOST
inet_protocols = ipv4
smtp_bind_address = $HOST
lmtp_bind_address = $HOST
mynetworks = 127.0.0.1/32
relayhost =
relay_domains =
local_recipient_maps =
local_transport = error:local delivery is disabled in the Tavix test bed
default_transport = error:mail to other domains never leaves the Tavix test bed
relay_transport = \$default_transport
alias_maps =
alias_database =
biff = no
append_dot_mydomain = no
local_header_rewrite_clients =
notify_classes =

virtual_mailbox_domains = $DOMAIN
virtual_mailbox_maps = texthash:$PF_CONF/vmailbox
virtual_alias_maps =
virtual_transport = lmtp:unix:$DV_RUN/lmtp
recipient_delimiter = +

# no DNS
disable_dns_lookups = yes
smtp_dns_support_level = disabled
smtp_host_lookup = native
lmtp_host_lookup = native
smtpd_peername_lookup = no

message_size_limit = 52428800
mailbox_size_limit = 0
smtputf8_enable = yes
smtpd_banner = \$myhostname ESMTP Tavix test bed
smtpd_error_sleep_time = 0s
delay_warning_time = 0
minimal_backoff_time = 5s
maximal_backoff_time = 30s
queue_run_delay = 5s
maximal_queue_lifetime = 1h
bounce_queue_lifetime = 1h

smtpd_tls_cert_file = $CA_DIR/server.pem
smtpd_tls_key_file = $CA_DIR/server.key
smtpd_tls_security_level = may
smtpd_tls_protocols = >=TLSv1.2
smtpd_tls_mandatory_protocols = >=TLSv1.2
smtpd_tls_loglevel = 1
smtpd_tls_received_header = yes
smtpd_tls_session_cache_database =
smtp_tls_security_level = none

smtpd_sasl_type = dovecot
smtpd_sasl_path = $DV_RUN/auth-postfix
smtpd_sasl_auth_enable = no
smtpd_sasl_security_options = noanonymous
smtpd_sasl_tls_security_options = noanonymous
smtpd_tls_auth_only = no
broken_sasl_auth_clients = no

# Only authenticated clients may send, and only to $DOMAIN (no relaying,
# authenticated or not: "Relay access denied").
smtpd_relay_restrictions = reject_unauth_destination
smtpd_recipient_restrictions = permit_sasl_authenticated, reject
smtpd_reject_unlisted_recipient = yes
EOF

  cat >"$PF_CONF/master.cf" <<EOF
# Tavix test bed Postfix services — generated by tests/servers/bed.sh.
# No chroot, no port 25, no smtp/relay client: nothing can leave the machine.
# service type  private unpriv  chroot  wakeup  maxproc command + args
$HOST:$SUBMISSION_PORT inet n - n - - smtpd
  -o syslog_name=$INSTANCE/submission
  -o smtpd_tls_wrappermode=no
  -o smtpd_tls_security_level=may
  -o smtpd_sasl_auth_enable=yes
  -o max_use=1
$HOST:$SUBMISSIONS_PORT inet n - n - - smtpd
  -o syslog_name=$INSTANCE/submissions
  -o smtpd_tls_wrappermode=yes
  -o smtpd_tls_security_level=encrypt
  -o smtpd_sasl_auth_enable=yes
  -o max_use=1
pickup    unix  n       -       n       60      1       pickup
cleanup   unix  n       -       n       -       0       cleanup
qmgr      unix  n       -       n       300     1       qmgr
tlsmgr    unix  -       -       n       1000?   1       tlsmgr
rewrite   unix  -       -       n       -       -       trivial-rewrite
bounce    unix  -       -       n       -       0       bounce
defer     unix  -       -       n       -       0       bounce
trace     unix  -       -       n       -       0       bounce
verify    unix  -       -       n       -       1       verify
flush     unix  n       -       n       1000?   0       flush
proxymap  unix  -       -       n       -       -       proxymap
proxywrite unix -       -       n       -       1       proxymap
showq     unix  n       -       n       -       -       showq
error     unix  -       -       n       -       -       error
retry     unix  -       -       n       -       -       error
discard   unix  -       -       n       -       -       discard
lmtp      unix  -       -       n       -       -       lmtp
anvil     unix  -       -       n       -       1       anvil
scache    unix  -       -       n       -       1       scache
postlog   unix-dgram n  -       n       -       1       postlogd
EOF
}

write_info_files() {
  local i f=$BED/bed.env.tmp
  {
    echo "# Tavix test bed — source this file"
    printf 'TAVIX_BED_DIR=%q\n' "$BED"
    printf 'TAVIX_TESTCA_DIR=%q\n' "$CA_DIR"
    printf 'TAVIX_BED_CA_FILE=%q\n' "$CA_DIR/ca.pem"
    printf 'TAVIX_BED_HOST=%q\n' "$HOST"
    printf 'TAVIX_BED_DOMAIN=%q\n' "$DOMAIN"
    printf 'TAVIX_BED_IMAP_PORT=%s\nTAVIX_BED_IMAPS_PORT=%s\n' "$IMAP_PORT" "$IMAPS_PORT"
    printf 'TAVIX_BED_POP3_PORT=%s\nTAVIX_BED_POP3S_PORT=%s\n' "$POP3_PORT" "$POP3S_PORT"
    printf 'TAVIX_BED_SUBMISSION_PORT=%s\nTAVIX_BED_SUBMISSIONS_PORT=%s\n' "$SUBMISSION_PORT" "$SUBMISSIONS_PORT"
    printf 'TAVIX_BED_LMTP_PORT=%s\nTAVIX_BED_SINK_PORT=%s\n' "$LMTP_PORT" "$SINK_PORT"
    printf 'TAVIX_BED_SINK_DIR=%q\n' "$SINK_DIR"
    printf 'TAVIX_BED_DOVECOT_LOG=%q\n' "$LOGS/dovecot.log"
    printf 'TAVIX_BED_POSTFIX_LOG=%q\n' "$LOGS/postfix.log"
    printf 'TAVIX_BED_SH=%q\n' "$HERE/bed.sh"
    printf 'TAVIX_BED_USER=%q\nTAVIX_BED_PASS=%q\n' "${DEFAULT_USERS[0]}" "${DEFAULT_USERS[1]}"
    printf 'TAVIX_BED_USER2=%q\nTAVIX_BED_PASS2=%q\n' "${DEFAULT_USERS[2]}" "${DEFAULT_USERS[3]}"
    printf 'TAVIX_BED_USER3=%q\nTAVIX_BED_PASS3=%q\n' "${DEFAULT_USERS[4]}" "${DEFAULT_USERS[5]}"
  } >"$f"
  mv -f "$f" "$BED/bed.env"

  f=$BED/bed.json.tmp
  {
    echo "{"
    echo "  \"dir\": $(json_str "$BED"),"
    echo "  \"ca_dir\": $(json_str "$CA_DIR"),"
    echo "  \"ca_file\": $(json_str "$CA_DIR/ca.pem"),"
    echo "  \"host\": \"$HOST\","
    echo "  \"tls_host_name\": \"localhost\","
    echo "  \"domain\": \"$DOMAIN\","
    echo "  \"ports\": {\"imap\": $IMAP_PORT, \"imaps\": $IMAPS_PORT, \"pop3\": $POP3_PORT, \"pop3s\": $POP3S_PORT,"
    echo "            \"submission\": $SUBMISSION_PORT, \"submissions\": $SUBMISSIONS_PORT, \"lmtp\": $LMTP_PORT, \"sink\": $SINK_PORT},"
    echo "  \"users\": ["
    for ((i = 0; i < ${#DEFAULT_USERS[@]}; i += 2)); do
      printf '    {"address": %s, "password": %s}%s\n' "$(json_str "${DEFAULT_USERS[i]}")" \
        "$(json_str "${DEFAULT_USERS[i+1]}")" "$([ $((i + 2)) -lt ${#DEFAULT_USERS[@]} ] && echo ,)"
    done
    echo "  ],"
    echo "  \"sink_dir\": $(json_str "$SINK_DIR"),"
    echo "  \"logs\": {\"dovecot\": $(json_str "$LOGS/dovecot.log"), \"postfix\": $(json_str "$LOGS/postfix.log"), \"sink\": $(json_str "$LOGS/sink.log")},"
    echo "  \"dovecot_conf\": $(json_str "$DV_CONF"),"
    echo "  \"postfix_conf_dir\": $(json_str "$PF_CONF"),"
    echo "  \"bed_sh\": $(json_str "$HERE/bed.sh")"
    echo "}"
  } >"$f"
  mv -f "$f" "$BED/bed.json"
}

# ---------------------------------------------------------------------------
# commands
# ---------------------------------------------------------------------------
stop_all() {
  local p rc=0
  p=$(sink_pid || true)
  if [ -n "$p" ]; then
    kill -TERM "$p" 2>/dev/null || true
    wait_gone "$p" 5 || { say "sink did not stop, killing pid $p"; kill -KILL "$p" 2>/dev/null || true; wait_gone "$p" 2 || rc=1; }
  fi
  rm -f "$SINK_PID"

  p=$(postfix_pid || true)
  if [ -n "$p" ]; then
    # what "postfix stop" does, without its one-second polling
    kill -TERM "$p" 2>/dev/null || true
    wait_gone "$p" 10 || { say "postfix did not stop, killing its process group $p"; kill -KILL -- "-$p" 2>/dev/null || kill -KILL "$p" 2>/dev/null || true; wait_gone "$p" 2 || rc=1; }
  fi

  p=$(dovecot_pid || true)
  if [ -n "$p" ]; then
    # what "dovecot stop" does, without its polling
    kill -TERM "$p" 2>/dev/null || true
    wait_gone "$p" 10 || { say "dovecot did not stop, killing pid $p"; kill -KILL "$p" 2>/dev/null || true; wait_gone "$p" 2 || rc=1; }
  fi
  return $rc
}

# start and stop of one bed never run at once; the daemons must not inherit
# the lock's descriptor (they are started with 7>&-)
lock_bed() {
  exec 7>"$BED/bed.lock"
  flock -w 60 7 || die "another bed.sh holds $BED/bed.lock for more than 60 s"
}

cmd_stop() {
  need_root
  if [ ! -d "$BED" ]; then
    say "nothing to stop in $BED"
    return 0
  fi
  lock_bed
  mkdir -p "$LOGS"
  stop_all || die "could not stop every process of the bed in $BED"
  say "stopped the test bed in $BED"
}

fail_start() {
  say "ERROR: $*"
  log_tails
  say "stopping what was started"
  stop_all || true
  exit 1
}

wait_until() { # DESCRIPTION COMMAND...  (bounded by the shared deadline)
  local what=$1; shift
  while ! "$@"; do
    [ "$(date +%s%N)" -lt "$DEADLINE" ] || fail_start "$what did not come up within ${TIMEOUT}s"
    sleep 0.1
  done
}

banner_is() { # PORT PREFIX
  local b; b=$(banner "$1"); [[ $b == "$2"* ]]
}

cmd_start() {
  local keep=0 a p i
  for a in "$@"; do
    case $a in
      --keep) keep=1 ;;
      *) die "unknown option to start: $a" ;;
    esac
  done
  need_root
  need_tools
  ensure_vmail_user

  mkdir -p "$BED"
  link_requested_dir
  chmod 0755 "$BED"
  lock_bed
  touch "$BED/.tavix-bed"
  mkdir -p "$LOGS"

  # an old instance of this bed: stop it first (a clean restart)
  if [ -n "$(dovecot_pid || true)$(postfix_pid || true)$(sink_pid || true)" ]; then
    say "the bed in $BED is running; restarting it"
  fi
  stop_all || die "could not stop the running bed in $BED"

  # ports: chosen and held (machine-wide lock) until every daemon listens
  exec 8>"$PORTS_LOCK"
  flock -w 120 8 || die "another bed start holds $PORTS_LOCK for more than 120 s"
  choose_ports

  # ports must be free now
  for p in "$IMAP_PORT" "$IMAPS_PORT" "$POP3_PORT" "$POP3S_PORT" "$LMTP_PORT" \
           "$SUBMISSION_PORT" "$SUBMISSIONS_PORT" "$SINK_PORT"; do
    if port_busy "$p"; then
      say "ERROR: port $HOST:$p is already in use (another test bed? stop it with TAVIX_BED_DIR=<its dir> $HERE/bed.sh stop):"
      command -v ss >/dev/null && ss -ltnp "sport = :$p" >&2 || true
      exit 1
    fi
  done

  if [ $keep -eq 0 ]; then
    rm -rf "$MAILROOT" "$PF" "$DV" "$SINK_DIR" "$LOGS" "$BED/users.lock"
  fi
  mkdir -p "$LOGS" "$DV/state" "$PF_CONF" "$PF/queue" "$SINK_DIR"
  : >>"$LOGS/start.log"
  install -d -o "$VMAIL_USER" -g "$VMAIL_USER" -m 0755 "$MAILROOT" "$MAILROOT/$DOMAIN"
  install -d -o postfix -g postfix -m 0700 "$PF/data"
  chown root:root "$PF/queue"; chmod 0755 "$PF/queue"

  # test CA (idempotent)
  "$HERE/make_test_ca.sh" "$CA_DIR" >>"$LOGS/start.log" 2>&1 \
    || { tail -n 20 "$LOGS/start.log" >&2; die "make_test_ca.sh $CA_DIR failed"; }
  CA_DIR=$(cd "$CA_DIR" && pwd -P)

  write_dovecot_conf
  write_postfix_conf
  for ((i = 0; i < ${#DEFAULT_USERS[@]}; i += 2)); do
    add_user "${DEFAULT_USERS[i]}" "${DEFAULT_USERS[i+1]}"
  done
  write_info_files

  DEADLINE=$(( $(date +%s%N) + TIMEOUT * 1000000000 ))

  # Dovecot
  echo "== $(date '+%F %T.%N') dovecot -c $DV_CONF" >>"$LOGS/start.log"
  doveconf -c "$DV_CONF" -n >/dev/null 2>>"$LOGS/start.log" || fail_start "the Dovecot configuration is invalid"
  dovecot -c "$DV_CONF" </dev/null >>"$LOGS/start.log" 2>&1 7>&- 8>&- || fail_start "dovecot did not start"
  wait_until "the Dovecot auth socket" test -S "$DV_RUN/auth-postfix"
  wait_until "the Dovecot LMTP socket" test -S "$DV_RUN/lmtp"

  # Postfix
  echo "== $(date '+%F %T.%N') postfix -c $PF_CONF start" >>"$LOGS/start.log"
  timeout "$TIMEOUT" postfix -c "$PF_CONF" start </dev/null >>"$LOGS/start.log" 2>&1 7>&- 8>&- || fail_start "postfix did not start"

  # sink
  echo "== $(date '+%F %T.%N') smtp_sink.py on $HOST:$SINK_PORT" >>"$LOGS/start.log"
  setsid "$PYTHON" "$HERE/smtp_sink.py" --host "$HOST" --port "$SINK_PORT" --dir "$SINK_DIR" \
    --cert "$CA_DIR/server.pem" --key "$CA_DIR/server.key" --starttls --auth \
    </dev/null >>"$LOGS/sink.log" 2>&1 7>&- 8>&- &
  # setsid does not fork here (not a group leader): $! is the sink itself
  echo $! >"$SINK_PID"
  disown || true

  # wait until every port answers properly
  wait_until "IMAP on $HOST:$IMAP_PORT" banner_is "$IMAP_PORT" "* OK"
  wait_until "POP3 on $HOST:$POP3_PORT" banner_is "$POP3_PORT" "+OK"
  wait_until "LMTP on $HOST:$LMTP_PORT" banner_is "$LMTP_PORT" "220"
  wait_until "submission on $HOST:$SUBMISSION_PORT" banner_is "$SUBMISSION_PORT" "220"
  wait_until "the sink on $HOST:$SINK_PORT" banner_is "$SINK_PORT" "220"
  wait_until "IMAPS on $HOST:$IMAPS_PORT" tls_ok "$IMAPS_PORT"
  wait_until "POP3S on $HOST:$POP3S_PORT" tls_ok "$POP3S_PORT"
  wait_until "SMTPS on $HOST:$SUBMISSIONS_PORT" tls_ok "$SUBMISSIONS_PORT"
  wait_until "STARTTLS on $HOST:$SUBMISSION_PORT" tls_ok "$SUBMISSION_PORT" smtp
  [ -n "$(dovecot_pid || true)" ] || fail_start "dovecot is not running"
  [ -n "$(postfix_pid || true)" ] || fail_start "postfix is not running"
  [ -n "$(sink_pid || true)" ] || fail_start "the sink is not running"

  exec 8>&-

  say "the test bed is up in $BED"
  cmd_info
}

cmd_info() {
  local i
  cat <<EOF
Tavix mail test bed  (run dir $BED)
  host            $HOST   (TLS certificate names: localhost, 127.0.0.1)
  trust CA        $CA_DIR/ca.pem
  test account    ${DEFAULT_USERS[0]}   password: ${DEFAULT_USERS[1]}
  other accounts  ${DEFAULT_USERS[2]} / ${DEFAULT_USERS[3]}    ${DEFAULT_USERS[4]} / ${DEFAULT_USERS[5]}
  IMAP            $HOST:$IMAP_PORT   (plain, STARTTLS offered)
  IMAPS           $HOST:$IMAPS_PORT   (implicit TLS)
  POP3            $HOST:$POP3_PORT   (plain, STLS offered)
  POP3S           $HOST:$POP3S_PORT   (implicit TLS)
  SMTP submission $HOST:$SUBMISSION_PORT   (STARTTLS, AUTH PLAIN/LOGIN; only @$DOMAIN recipients)
  SMTPS           $HOST:$SUBMISSIONS_PORT   (implicit TLS, AUTH PLAIN/LOGIN)
  SMTP sink       $HOST:$SINK_PORT   (accepts anything, records into $SINK_DIR)
  LMTP            $HOST:$LMTP_PORT   (delivery into Dovecot)
  logs            $LOGS/{dovecot,postfix,sink}.log
  environment     $BED/bed.env, $BED/bed.json
EOF
}

cmd_status() {
  local p ok=0 line
  for line in "dovecot:$(dovecot_pid || true)" "postfix:$(postfix_pid || true)" "sink:$(sink_pid || true)"; do
    if [ -n "${line#*:}" ]; then echo "${line%%:*}: running (pid ${line#*:})"; else echo "${line%%:*}: not running"; ok=1; fi
  done
  for p in "imap:$IMAP_PORT" "imaps:$IMAPS_PORT" "pop3:$POP3_PORT" "pop3s:$POP3S_PORT" "lmtp:$LMTP_PORT" \
           "submission:$SUBMISSION_PORT" "submissions:$SUBMISSIONS_PORT" "sink:$SINK_PORT"; do
    if port_busy "${p#*:}"; then echo "port ${p#*:} (${p%%:*}): answers"; else echo "port ${p#*:} (${p%%:*}): closed"; ok=1; fi
  done
  [ $ok -eq 0 ] && echo "the bed in $BED is up" || echo "the bed in $BED is not (fully) up"
  return $ok
}

need_running_dovecot() {
  [ -r "$DV_CONF" ] || die "no test bed in $BED (start it first: $HERE/bed.sh start)"
}

doveadm_bed() { doveadm -c "$DV_CONF" "$@"; }

# IMAP (modified UTF-7) name -> Dovecot's UTF-8 name; other input unchanged
folder_utf8() {
  local out
  if out=$(doveadm_bed mailbox mutf7 -7 "$1" 2>/dev/null) && [ -n "$out" ]; then
    printf %s "$out"
  else
    printf %s "$1"
  fi
}

cmd_adduser() {
  [ $# -eq 2 ] || die "usage: bed.sh adduser USER PASSWORD"
  need_root
  need_running_dovecot
  ensure_vmail_user
  local user; user=$(norm_user "$1")
  add_user "$user" "$2"
  # Dovecot looks at the user file at most once a second: wait until the new
  # password logs in, so a test may use it at once; a password that never
  # takes is an error, not a success.
  local i ok=1
  for i in $(seq 1 40); do
    if timeout 5 doveadm -c "$DV_CONF" auth test "$user" "$2" </dev/null >/dev/null 2>&1; then
      ok=0
      break
    fi
    sleep 0.25
  done
  [ $ok -eq 0 ] || die "the new password of $user does not log in after 10 s (see $LOGS/dovecot.log)"
  # new smtpd processes (max_use=1) read the recipient table anew; reload
  # makes the running ones go too
  if [ -n "$(postfix_pid || true)" ]; then
    timeout 10 postfix -c "$PF_CONF" reload </dev/null >>"$LOGS/start.log" 2>&1 || true
  fi
  echo "$user"
}

cmd_save() {
  [ $# -eq 3 ] || die "usage: bed.sh save USER FOLDER FILE   (FOLDER as IMAP shows it, e.g. INBOX or &XfJT0ZAB-, or in UTF-8)"
  need_root
  need_running_dovecot
  local user folder
  user=$(norm_user "$1")
  folder=$(folder_utf8 "$2")
  [ -r "$3" ] || die "cannot read $3"
  if [ "$folder" != INBOX ]; then
    doveadm_bed mailbox create -u "$user" "$folder" 2>/dev/null || true
  fi
  doveadm_bed save -u "$user" -m "$folder" <"$3"
}

cmd_list() {
  [ $# -eq 1 ] || die "usage: bed.sh list USER"
  need_running_dovecot
  local user name
  user=$(norm_user "$1")
  doveadm_bed mailbox list -u "$user" | while IFS= read -r name; do
    doveadm_bed mailbox mutf7 "$name"
  done
}

cmd_fetch() {
  [ $# -ge 3 ] || die "usage: bed.sh fetch USER FIELDS SEARCH...   e.g. bed.sh fetch alice 'uid hdr.subject' mailbox INBOX all"
  need_running_dovecot
  local user; user=$(norm_user "$1"); shift
  doveadm_bed fetch -u "$user" "$@"
}

cmd_logs() {
  local f
  for f in "$LOGS"/*.log; do
    [ -e "$f" ] || continue
    echo "----- $f -----"; tail -n "${1:-30}" "$f"
  done
}

case ${1:-} in start|restart) ;; *) load_ports ;; esac

case ${1:-} in
  start)    shift; cmd_start "$@" ;;
  stop)     cmd_stop ;;
  restart)  shift; cmd_start "$@" ;;
  status)   cmd_status ;;
  info)     cmd_info ;;
  env)      [ -r "$BED/bed.env" ] || die "no test bed in $BED"; grep -v '^#' "$BED/bed.env" | sed 's/^/export /' ;;
  adduser)  shift; cmd_adduser "$@" ;;
  save)     shift; cmd_save "$@" ;;
  list)     shift; cmd_list "$@" ;;
  fetch)    shift; cmd_fetch "$@" ;;
  doveadm)  shift; need_running_dovecot; doveadm_bed "$@" ;;
  postconf) shift; postconf -c "$PF_CONF" "$@" ;;
  logs)     shift; cmd_logs "$@" ;;
  dir)      echo "$BED" ;;
  *)
    sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
    exit 2 ;;
esac
