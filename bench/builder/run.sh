#!/usr/bin/env bash
# Builds mails with one attachment of 1, 10 and 36 MiB and compares the
# 36 MiB build with its floor, base64 of the same file plus a copy of the
# result, timed in the same run.
#
#   bench/builder/run.sh [build-dir]     (default: build)
set -euo pipefail
build="${1:-build}"
exe="$build/bin/bench_mimeBuilder"
[ -x "$exe" ] || { echo "missing $exe: build the tree first" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
runs=5

now_ns() { date +%s%N; }

for mib in 1 10 36; do
  head -c $((mib * 1048576)) /dev/urandom > "$work/attachment_$mib.bin"
done
cat "$work"/*.bin > /dev/null

declare -A build_ms peak_kib
for mib in 1 10 36; do
  line="$("$exe" "$work/attachment_$mib.bin" "$work/out_$mib.eml" "$runs")"
  echo "$mib MiB: $line"
  build_ms[$mib]="$(sed -n 's/.*build_ms=\([0-9.]*\).*/\1/p' <<<"$line")"
  peak_kib[$mib]="$(sed -n 's/.*peak_added_kib=\([0-9]*\).*/\1/p' <<<"$line")"
  rm -f "$work/out_$mib.eml"
done

# Floor: encode and write, then copy the result; best of $runs.
best=""
for _ in $(seq "$runs"); do
  t0="$(now_ns)"
  base64 -w 76 "$work/attachment_36.bin" > "$work/floor.b64"
  cp "$work/floor.b64" "$work/floor_copy.b64"
  t1="$(now_ns)"
  ms="$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", (b - a) / 1e6 }')"
  rm -f "$work/floor.b64" "$work/floor_copy.b64"
  if [ -z "$best" ] || awk -v a="$ms" -v b="$best" 'BEGIN { exit !(a < b) }'; then best="$ms"; fi
done
echo "floor (base64 + cp, 36 MiB): ${best} ms"

for mib in 1 10 36; do
  awk -v mib="$mib" -v kib="${peak_kib[$mib]}" -v ms="${build_ms[$mib]}" \
    'BEGIN { printf "%2d MiB: build %8.1f ms, peak added %7.1f MiB = %.2f x attachment\n", mib, ms, kib / 1024, kib / 1024 / mib }'
done
awk -v b="${build_ms[36]}" -v f="$best" \
  'BEGIN { printf "36 MiB build / floor = %.2f (goal: within 3)\n", b / f }'
