#!/usr/bin/env bash
# check-argon2-names.sh NM RENAMES PROGRAM: every Argon2 name that libargon2 and libsodium share
# (RENAMES: the "name own_name" lines the build renamed libsodium's copies with) is defined once
# in PROGRAM, and so is libsodium's own copy of it: both libraries' code is there, each reached
# under its own name, none picked by the link order.
set -euo pipefail
nm_tool="$1" renames="$2" program="$3"
[[ -s "$renames" ]] || { echo "check-argon2-names: $renames lists no shared name" >&2; exit 1; }
defined="$(mktemp)"
trap 'rm -f "$defined"' EXIT
"$nm_tool" --defined-only "$program" | awk 'NF >= 3 { print $NF }' | sort >"$defined"
bad=0 shared=0 own=0
while read -r name own_name; do
  [[ -n "$name" ]] || continue
  for symbol in "$name" "$own_name"; do
    count="$(grep -cxF -- "$symbol" "$defined" || true)"
    if ((count > 1)); then echo "check-argon2-names: $symbol is defined $count times" >&2; bad=1; fi
  done
  grep -qxF -- "$name" "$defined" && shared=$((shared + 1))
  grep -qxF -- "$own_name" "$defined" && own=$((own + 1))
done <"$renames"
# Each side's code must really be in: libargon2's under the shared names, libsodium's under its own.
((shared > 0)) || { echo "check-argon2-names: none of libargon2's Argon2 names is in $program" >&2; bad=1; }
((own > 0)) || { echo "check-argon2-names: libsodium's renamed Argon2 code is not in $program" >&2; bad=1; }
((bad == 0)) || exit 1
echo "check-argon2-names: $(basename "$program"): $shared of libargon2's names and $own of libsodium's own, each defined once"
