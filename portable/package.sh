#!/usr/bin/env bash
# Packs the portable programs: checks that each asks the system only for allowed shared libraries
# and for no glibc newer than NEWEST_GLIBC, strips them, and writes NAME.tar.gz holding
# NAME/{brimvolder,bvd,LEEME.txt}.
#
#   package.sh ARCHIVE NAME NEWEST_GLIBC "ALLOWED;SONAMES" LEEME PROGRAM...
set -euo pipefail
archive="$1" name="$2" newest_allowed="$3" allowed="$4" leeme="$5"; shift 5

IFS=';' read -r -a allowed_list <<<"$allowed"
is_allowed() {
  local a
  for a in "${allowed_list[@]}"; do [[ "$1" == "$a" ]] && return 0; done
  return 1
}

bad=0
for program in "$@"; do
  while read -r needed; do
    is_allowed "$needed" || { echo "package: $(basename "$program") needs $needed, which not every desktop has" >&2; bad=1; }
  done < <(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  newest="$(objdump -T "$program" | grep -o 'GLIBC_[0-9.]*' | sed 's/GLIBC_//' | sort -uV | tail -n 1)"
  if [[ "$(printf '%s\n' "$newest" "$newest_allowed" | sort -V | tail -n 1)" != "$newest_allowed" ]]; then
    echo "package: $(basename "$program") needs glibc $newest; at most $newest_allowed is allowed:" >&2
    objdump -T "$program" | grep -F "GLIBC_$newest" >&2
    bad=1
  fi
done
((bad == 0)) || exit 1

stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/$name"
for program in "$@"; do
  strip --strip-all -o "$stage/$name/$(basename "$program")" "$program"
  chmod 0755 "$stage/$name/$(basename "$program")"
done
install -m 0644 "$leeme" "$stage/$name/LEEME.txt"
tar --sort=name --owner=0 --group=0 --numeric-owner --mtime=@0 -C "$stage" -czf "$archive.tmp" "$name"
mv "$archive.tmp" "$archive"
echo "$(basename "$archive"): $(stat -c %s "$archive") bytes"
