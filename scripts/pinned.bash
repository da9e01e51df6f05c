# Sources that no package manager of ours carries, fetched by URL and pinned to one release:
# Dear ImGui 1.86 (macOS: Homebrew has none) and SDL2 for the macOS bundle (Homebrew's sdl2 is
# now a shared-only layer over SDL3). Sourced by scripts/setup and scripts/macos-bundle.
#
# NOT VERIFIED: these hashes, and the commits behind the tags, were written on a machine with no
# route to GitHub, so none could be computed or looked up there. While a hash reads "unverified",
# fetch_pinned accepts the download only if it is the release it claims to be (the version line
# of one of its files) and prints the SHA-256 it had: write that value here from a download you
# trust (and the tag's commit into the URL, archive/<commit>.tar.gz), after which any other
# content stops the setup before anything is unpacked.
IMGUI_VERSION=1.86
IMGUI_URL=https://github.com/ocornut/imgui/archive/refs/tags/v1.86.tar.gz
IMGUI_SHA256=unverified

SDL2_VERSION=2.32.0
SDL2_URL=https://github.com/libsdl-org/SDL/releases/download/release-2.32.0/SDL2-2.32.0.tar.gz
SDL2_SHA256=unverified

sha256_of() {
  if command -v sha256sum >/dev/null; then sha256sum "$1"; else shasum -a 256 "$1"; fi | cut -d' ' -f1
}

# fetch_pinned DEST URL SHA256 FILE PATTERN: unpacks the tarball at URL into DEST (its top folder
# dropped), once: nothing is done when DEST/FILE exists. FILE must hold a line matching PATTERN
# (grep -E), the release's own version line.
fetch_pinned() {
  local dest="$1" url="$2" want="$3" file="$4" pattern="$5" tmp got
  [[ -f "$dest/$file" ]] && return 0
  tmp="$(mktemp -d)"
  echo "fetching $url"
  if ! curl -fsSL --retry 3 -o "$tmp/source.tar.gz" "$url"; then
    echo "could not download $url" >&2; rm -rf "$tmp"; return 1
  fi
  got="$(sha256_of "$tmp/source.tar.gz")"
  if [[ "$want" == unverified ]]; then
    echo "note: $url has SHA-256 $got; no hash is pinned for it yet (scripts/pinned.bash)" >&2
  elif [[ "$got" != "$want" ]]; then
    echo "$url: SHA-256 $got, expected $want; nothing unpacked" >&2; rm -rf "$tmp"; return 1
  fi
  mkdir "$tmp/source"
  tar -xzf "$tmp/source.tar.gz" -C "$tmp/source" --strip-components 1
  if ! grep -Eq "$pattern" "$tmp/source/$file" 2>/dev/null; then
    echo "$url: $file does not name the pinned release; nothing kept" >&2; rm -rf "$tmp"; return 1
  fi
  mkdir -p "$(dirname "$dest")"
  rm -rf "$dest"
  mv "$tmp/source" "$dest"
  rm -rf "$tmp"
}

fetch_imgui() {
  fetch_pinned "$1" "$IMGUI_URL" "$IMGUI_SHA256" imgui.h "^#define IMGUI_VERSION +\"$IMGUI_VERSION\""
}

fetch_sdl2() {
  fetch_pinned "$1" "$SDL2_URL" "$SDL2_SHA256" include/SDL_version.h \
    "^#define SDL_MINOR_VERSION +$(echo "$SDL2_VERSION" | cut -d. -f2)\$"
}
