# Sourced by scripts/macos-bundle: puts Homebrew's FriBidi into the .app. The window opens it at
# run time for right-to-left names, and a Mac without Homebrew has no other copy.
#
#   carry_fribidi APP ARCH MIN KEG   KEG: `brew --prefix fribidi`
#
# Stops (status 1, one line on stderr) on a copy that would not load where the bundle claims to
# run: another architecture, a newer minimum macOS than MIN, or a dependency outside the system.

# version_at_most A B: A <= B for dotted versions (13.0 <= 13.5, 9.0 < 10.0, 14 == 14.0).
version_at_most() {
  [[ "$1" =~ ^[0-9]+(\.[0-9]+)*$ && "$2" =~ ^[0-9]+(\.[0-9]+)*$ ]] || return 2
  local IFS=. i x y
  local -a a b
  read -r -a a <<<"$1"
  read -r -a b <<<"$2"
  for ((i = 0; i < 3; i++)); do
    x="${a[i]:-0}" y="${b[i]:-0}"
    if ((10#$x < 10#$y)); then return 0; fi
    if ((10#$x > 10#$y)); then return 1; fi
  done
  return 0
}

fribidi_stop() { echo "macos-bundle: $*" >&2; }

# The minimum macOS a Mach-O file states: LC_BUILD_VERSION's minos, or the older
# LC_VERSION_MIN_MACOSX's version (vtool -show-build prints either).
minimum_macos_of() {
  vtool -show-build "$1" | awk '
    $1 == "cmd" { cmd = $2 }
    $1 == "minos" && cmd == "LC_BUILD_VERSION" { print $2; exit }
    $1 == "version" && cmd == "LC_VERSION_MIN_MACOSX" { print $2; exit }'
}

carry_fribidi() {
  local app="$1" arch="$2" min="$3" keg="$4"
  local from="$keg/lib/libfribidi.0.dylib" to="$app/Contents/Frameworks/libfribidi.0.dylib"
  local id=@rpath/libfribidi.0.dylib built_min lib
  [[ -f "$from" ]] || { fribidi_stop "no FriBidi at $from (brew install fribidi)"; return 1; }
  # FriBidi is LGPL-2.1: its licence travels with the copy.
  if ! grep -q "LESSER GENERAL PUBLIC LICENSE" "$keg/COPYING" 2>/dev/null || ! grep -q "Version 2.1" "$keg/COPYING"; then
    fribidi_stop "$keg/COPYING is not FriBidi's LGPL-2.1 text"; return 1
  fi
  mkdir -p "$app/Contents/Frameworks" "$app/Contents/Resources/Licenses"
  rm -f "$to"
  # install follows the keg's links and leaves a file we may change (Homebrew's is read-only).
  install -m 0755 "$from" "$to"
  install -m 0644 "$keg/COPYING" "$app/Contents/Resources/Licenses/FriBidi-COPYING.txt"
  # Its name inside the bundle, not Homebrew's path. This voids the bottle's signature; the
  # bundle signs it again.
  install_name_tool -id "$id" "$to"

  [[ "$(lipo -archs "$to")" == "$arch" ]] || { fribidi_stop "libfribidi.0.dylib is $(lipo -archs "$to"), not $arch"; return 1; }
  built_min="$(minimum_macos_of "$to")"
  [[ -n "$built_min" ]] || { fribidi_stop "libfribidi.0.dylib states no minimum macOS"; return 1; }
  version_at_most "$built_min" "$min" ||
    { fribidi_stop "Homebrew's FriBidi is built for macOS $built_min, newer than $min; set BVD_MACOS_MIN to $built_min"; return 1; }
  [[ "$(otool -D "$to" | tail -n +2)" == "$id" ]] || { fribidi_stop "libfribidi.0.dylib did not take the name $id"; return 1; }
  # otool -L names the library's own id first; everything else must be the system's.
  echo "libfribidi.0.dylib links:"
  while read -r lib; do
    [[ -z "$lib" || "$lib" == "$id" ]] && continue
    echo "  $lib"
    case "$lib" in
      /usr/lib/* | /System/Library/*) ;;
      *) fribidi_stop "libfribidi.0.dylib depends on $lib, outside the system"; return 1 ;;
    esac
  done <<<"$(otool -L "$to" | tail -n +2 | awk '{ print $1 }')"
}
