#!/usr/bin/env bash
# scripts/macos-fribidi.bash on any system: Apple's lipo, vtool, otool and install_name_tool are
# stood in for by scripts on PATH that read and write a small text file posing as the dylib.
set -euo pipefail
source_dir="${BVD_SOURCE:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
helper="$source_dir/scripts/macos-fribidi.bash"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin"

# The stand-in dylib: lines "arch A", "minos V" (LC_BUILD_VERSION) or "oldmin V"
# (LC_VERSION_MIN_MACOSX), "id NAME", "dep NAME".
cat >"$work/bin/lipo" <<'EOF'
#!/usr/bin/env bash
[[ "$1" == -archs ]] && awk '$1 == "arch" { printf "%s%s", sep, $2; sep = " " } END { print "" }' "$2"
EOF
cat >"$work/bin/vtool" <<'EOF'
#!/usr/bin/env bash
[[ "$1" == -show-build ]] || exit 1
echo "$2:"
awk '$1 == "minos" { printf "Load command 9\n      cmd LC_BUILD_VERSION\n  cmdsize 32\n platform MACOS\n    minos %s\n      sdk 15.0\n   ntools 1\n     tool LD\n  version 1115.7\n", $2 }
     $1 == "oldmin" { printf "Load command 9\n      cmd LC_VERSION_MIN_MACOSX\n  cmdsize 16\n  version %s\n      sdk 10.14\n", $2 }' "$2"
EOF
cat >"$work/bin/otool" <<'EOF'
#!/usr/bin/env bash
echo "$2:"
case "$1" in
  -D) awk '$1 == "id" { print $2 }' "$2" ;;
  -L) awk '$1 == "id" || $1 == "dep" { printf "\t%s (compatibility version 4.0.0, current version 4.1.0)\n", $2 }' "$2" ;;
  *) exit 1 ;;
esac
EOF
cat >"$work/bin/install_name_tool" <<'EOF'
#!/usr/bin/env bash
[[ "$1" == -id ]] || exit 1
[[ -w "$3" ]] || { echo "install_name_tool: can't open $3 for writing" >&2; exit 1; }
sed -i.old "s|^id .*|id $2|" "$3" && rm -f "$3.old"
EOF
chmod +x "$work/bin/"*
export PATH="$work/bin:$PATH"

lgpl='                  GNU LESSER GENERAL PUBLIC LICENSE
                       Version 2.1, February 1999'
failures=0
bad() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# case: what is wanted; the stand-in dylib's facts; the bundle's arch and target; what it must say.
check() {
  local what="$1" facts="$2" arch="$3" min="$4" want="$5" licence="${6:-$lgpl}"
  local keg="$work/keg-$RANDOM" app="$work/app-$RANDOM/Brimvolder.app" rc=0
  mkdir -p "$keg/lib" "$app/Contents/MacOS"
  if [[ -n "$facts" ]]; then
    printf '%s\n' "$facts" >"$keg/lib/libfribidi.0.dylib"
    chmod 0444 "$keg/lib/libfribidi.0.dylib"  # as Homebrew pours it
  fi
  [[ "$licence" == none ]] || printf '%s\n' "$licence" >"$keg/COPYING"
  bash -c 'set -euo pipefail; source "$1"; shift; carry_fribidi "$@"' _ "$helper" "$app" "$arch" "$min" "$keg" \
    >"$work/out" 2>"$work/err" || rc=$?
  local dylib="$app/Contents/Frameworks/libfribidi.0.dylib"
  if [[ "$want" == ok ]]; then
    [[ $rc == 0 ]] || { bad "$what: refused: $(cat "$work/err")"; return; }
    grep -qx "id @rpath/libfribidi.0.dylib" "$dylib" || bad "$what: the bundle's copy kept another name"
    grep -q "^id /opt/homebrew" "$keg/lib/libfribidi.0.dylib" || bad "$what: Homebrew's own copy was changed"
    cmp -s "$keg/COPYING" "$app/Contents/Resources/Licenses/FriBidi-COPYING.txt" || bad "$what: licence not carried"
    grep -q "/usr/lib/libSystem.B.dylib" "$work/out" || bad "$what: its links were not shown"
  else
    [[ $rc != 0 ]] || { bad "$what: accepted"; return; }
    grep -qF "$want" "$work/err" || bad "$what: said '$(cat "$work/err")', not '$want'"
  fi
}

good='arch arm64
id /opt/homebrew/opt/fribidi/lib/libfribidi.0.dylib
dep /usr/lib/libSystem.B.dylib'
check "same target" "$good
minos 13.0" arm64 13.0 ok
check "older bottle" "$good
minos 12.0" arm64 13.0 ok
check "old load command" "${good/arm64/x86_64}
oldmin 10.13" x86_64 13.0 ok
check "system framework" "$good
dep /System/Library/Frameworks/CoreFoundation.framework/Versions/A/CoreFoundation
minos 14.0" arm64 14.0 ok
check "newer bottle" "$good
minos 14.0" arm64 13.0 "built for macOS 14.0, newer than 13.0"
check "minor versions by number" "$good
minos 13.10" arm64 13.9 "built for macOS 13.10, newer than 13.9"
check "old load command, newer" "${good/arm64/x86_64}
oldmin 10.15" x86_64 10.14 "built for macOS 10.15, newer than 10.14"
check "no minimum" "$good" arm64 13.0 "states no minimum macOS"
check "other architecture" "${good/arm64/x86_64}
minos 13.0" arm64 13.0 "is x86_64, not arm64"
check "two architectures" "$good
arch x86_64
minos 13.0" arm64 13.0 "is arm64 x86_64, not arm64"
check "Homebrew dependency" "$good
dep /opt/homebrew/opt/gettext/lib/libintl.8.dylib
minos 13.0" arm64 13.0 "depends on /opt/homebrew/opt/gettext/lib/libintl.8.dylib"
check "rpath dependency" "$good
dep @rpath/libglib-2.0.0.dylib
minos 13.0" arm64 13.0 "depends on @rpath/libglib-2.0.0.dylib"
check "not installed" "" arm64 13.0 "no FriBidi at"
check "no licence" "$good
minos 13.0" arm64 13.0 "is not FriBidi's LGPL-2.1 text" none
check "another licence" "$good
minos 13.0" arm64 13.0 "is not FriBidi's LGPL-2.1 text" "GNU GENERAL PUBLIC LICENSE Version 3"

# A renaming that does nothing must not pass unseen.
printf '#!/usr/bin/env bash\nexit 0\n' >"$work/bin/install_name_tool"
check "name not taken" "$good
minos 13.0" arm64 13.0 "did not take the name @rpath/libfribidi.0.dylib"

# version_at_most: A <= B, by number, missing parts 0; anything else is no answer.
# shellcheck source=scripts/macos-fribidi.bash
source "$helper"
while read -r a b want; do
  rc=0
  version_at_most "$a" "$b" || rc=$?
  [[ $rc == "$want" ]] || bad "version_at_most $a $b gave $rc, not $want"
done <<'EOF'
13.0 13.0 0
12.7 13.0 0
13.9 13.10 0
13.10 13.9 1
9.0 10.0 0
10.0 9.0 1
14 14.0 0
14.0.1 14 1
14.1 14.0.9 1
11.0 x 2
- 13.0 2
EOF

((failures == 0)) || { echo "$failures failure(s)" >&2; exit 1; }
echo "bundle_fribidi: all cases passed"
