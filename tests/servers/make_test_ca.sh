#!/usr/bin/env bash
# make_test_ca.sh OUTDIR
#
# Creates the Tavix test certificate authority and the certificates signed by
# it, for the mail-server test bed and every other local fake (HTTPS account
# server fake, ...).  Only the openssl command line tool is used.
#
# Files written (names are stable; other tests rely on them):
#   OUTDIR/ca.pem                test CA certificate (trust this one)
#   OUTDIR/ca.key                test CA private key
#   OUTDIR/server.pem            server certificate: CN=localhost,
#                                SAN DNS:localhost, IP:127.0.0.1, signed by ca.pem
#   OUTDIR/server.key            its private key (PEM, unencrypted)
#   OUTDIR/server-chain.pem      server.pem followed by ca.pem
#   OUTDIR/untrusted/server.pem  self-signed localhost certificate with the same
#                                names, NOT signed by the test CA (verification
#                                against ca.pem must refuse it)
#   OUTDIR/untrusted/server.key  its private key
#
# Idempotent: a complete, valid set (CA valid, server cert signed by it with the
# right names, keys matching, not expiring within 30 days) is kept as it is.
# If only the server part is broken, the CA is kept and the server part is
# re-issued.  Concurrent runs on the same OUTDIR are serialised with flock.
set -euo pipefail

if [ $# -ne 1 ] || [ -z "$1" ]; then
  echo "usage: $0 OUTDIR" >&2
  exit 2
fi
command -v openssl >/dev/null || { echo "make_test_ca: openssl not found" >&2; exit 1; }

umask 022
OUT=$1
mkdir -p "$OUT/untrusted"
OUT=$(cd "$OUT" && pwd -P)

exec 9>"$OUT/.lock"
if command -v flock >/dev/null; then
  flock -w 60 9 || { echo "make_test_ca: could not lock $OUT/.lock within 60 s" >&2; exit 1; }
fi

SUBJ_CA="/O=Tavix Test/CN=Tavix Test CA"
SUBJ_SRV="/O=Tavix Test/CN=localhost"
SAN="DNS:localhost,IP:127.0.0.1"
# Valid for 30 more days at least, else re-issue.
CHECKEND=2592000

log() { echo "make_test_ca: $*" >&2; }

# --- validity checks ------------------------------------------------------
pubkey_of_cert() { openssl x509 -in "$1" -noout -pubkey 2>/dev/null; }
pubkey_of_key()  { openssl pkey -in "$1" -pubout 2>/dev/null; }

key_matches() { # CERT KEY
  local a b
  a=$(pubkey_of_cert "$1") || return 1
  b=$(pubkey_of_key "$2") || return 1
  [ -n "$a" ] && [ "$a" = "$b" ]
}

has_names() { # CERT
  local text
  text=$(openssl x509 -in "$1" -noout -ext subjectAltName 2>/dev/null) || return 1
  grep -q 'DNS:localhost' <<<"$text" && grep -q 'IP Address:127.0.0.1' <<<"$text"
}

ca_valid() {
  [ -s "$OUT/ca.pem" ] && [ -s "$OUT/ca.key" ] || return 1
  openssl x509 -in "$OUT/ca.pem" -noout -checkend $CHECKEND >/dev/null 2>&1 || return 1
  openssl x509 -in "$OUT/ca.pem" -noout -ext basicConstraints 2>/dev/null | grep -q 'CA:TRUE' || return 1
  key_matches "$OUT/ca.pem" "$OUT/ca.key"
}

server_valid() {
  [ -s "$OUT/server.pem" ] && [ -s "$OUT/server.key" ] && [ -s "$OUT/server-chain.pem" ] || return 1
  openssl x509 -in "$OUT/server.pem" -noout -checkend $CHECKEND >/dev/null 2>&1 || return 1
  openssl verify -CAfile "$OUT/ca.pem" -purpose sslserver "$OUT/server.pem" >/dev/null 2>&1 || return 1
  has_names "$OUT/server.pem" || return 1
  key_matches "$OUT/server.pem" "$OUT/server.key" || return 1
  # the chain file must start with exactly this server certificate
  [ "$(openssl x509 -in "$OUT/server-chain.pem" -outform DER 2>/dev/null | od -An -tx1 | tr -d ' \n')" = \
    "$(openssl x509 -in "$OUT/server.pem" -outform DER 2>/dev/null | od -An -tx1 | tr -d ' \n')" ]
}

untrusted_valid() {
  local u=$OUT/untrusted
  [ -s "$u/server.pem" ] && [ -s "$u/server.key" ] || return 1
  openssl x509 -in "$u/server.pem" -noout -checkend $CHECKEND >/dev/null 2>&1 || return 1
  has_names "$u/server.pem" || return 1
  key_matches "$u/server.pem" "$u/server.key" || return 1
  # must NOT verify against the test CA
  ! openssl verify -CAfile "$OUT/ca.pem" "$u/server.pem" >/dev/null 2>&1
}

# --- issuing --------------------------------------------------------------
TMP=$(mktemp -d "$OUT/.tmp.XXXXXX")
trap 'rm -rf "$TMP"' EXIT

newkey() { # FILE
  openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$1" 2>/dev/null
  chmod 600 "$1"
}

serial() { echo "0x$(openssl rand -hex 16 | sed 's/^./1/')"; }

make_ca() {
  log "creating test CA in $OUT"
  newkey "$TMP/ca.key"
  openssl req -new -x509 -key "$TMP/ca.key" -out "$TMP/ca.pem" -days 3650 -sha256 \
    -subj "$SUBJ_CA" -set_serial "$(serial)" \
    -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -addext "subjectKeyIdentifier=hash" >/dev/null 2>&1
  mv -f "$TMP/ca.key" "$OUT/ca.key"
  mv -f "$TMP/ca.pem" "$OUT/ca.pem"
}

leaf_ext() { # FILE [selfsigned]
  {
    echo "basicConstraints=critical,CA:FALSE"
    echo "keyUsage=critical,digitalSignature,keyEncipherment"
    echo "extendedKeyUsage=serverAuth,clientAuth"
    echo "subjectAltName=$SAN"
    echo "subjectKeyIdentifier=hash"
    echo "authorityKeyIdentifier=keyid,issuer"
  } >"$1"
}

make_server() {
  log "issuing server certificate (CN=localhost, $SAN) in $OUT"
  newkey "$TMP/server.key"
  openssl req -new -key "$TMP/server.key" -out "$TMP/server.csr" -subj "$SUBJ_SRV" >/dev/null 2>&1
  leaf_ext "$TMP/server.ext"
  openssl x509 -req -in "$TMP/server.csr" -CA "$OUT/ca.pem" -CAkey "$OUT/ca.key" \
    -set_serial "$(serial)" -days 825 -sha256 -extfile "$TMP/server.ext" \
    -out "$TMP/server.pem" >/dev/null 2>&1
  cat "$TMP/server.pem" "$OUT/ca.pem" >"$TMP/server-chain.pem"
  mv -f "$TMP/server.key" "$OUT/server.key"
  mv -f "$TMP/server.pem" "$OUT/server.pem"
  mv -f "$TMP/server-chain.pem" "$OUT/server-chain.pem"
}

make_untrusted() {
  log "creating untrusted self-signed localhost certificate in $OUT/untrusted"
  newkey "$TMP/u.key"
  openssl req -new -x509 -key "$TMP/u.key" -out "$TMP/u.pem" -days 825 -sha256 \
    -subj "/O=Tavix Untrusted/CN=localhost" -set_serial "$(serial)" \
    -addext "basicConstraints=critical,CA:FALSE" \
    -addext "keyUsage=critical,digitalSignature,keyEncipherment" \
    -addext "extendedKeyUsage=serverAuth" \
    -addext "subjectAltName=$SAN" >/dev/null 2>&1
  mv -f "$TMP/u.key" "$OUT/untrusted/server.key"
  mv -f "$TMP/u.pem" "$OUT/untrusted/server.pem"
}

changed=0
if ! ca_valid; then
  make_ca
  make_server
  changed=1
elif ! server_valid; then
  make_server
  changed=1
fi
if ! untrusted_valid; then
  make_untrusted
  changed=1
fi

# final check: refuse to leave a broken set behind
ca_valid && server_valid && untrusted_valid || { log "ERROR: generated set does not verify"; exit 1; }
if [ $changed -eq 0 ]; then
  log "valid test CA set kept in $OUT"
fi
echo "$OUT"
