#!/usr/bin/env bash
# The real program under Xvfb with the real zenity dialogs, driven by xdotool as a user would:
# "Arrastrar", "Elegir archivo…" (the container typed into zenity's location field), the passphrase,
# "Descifrar", a path typed into zenity's save dialog; then the written file is checked against the
# vector's SHA-256. Exit 77 (skipped) when a tool it needs is missing.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_session.bash"

app="${BVD_APP:-}"
vectors="${BVD_VECTORS:-}"
layout_tests="${BVD_APP_TESTS:-$(dirname "${app:-/nonexistent}")/../tests/app_tests}"

require_tools Xvfb xdotool zenity xdpyinfo sha256sum
[[ -x "$app" && -d "$vectors" ]] || { echo "skip: BVD_APP and BVD_VECTORS must be set"; exit $SKIP; }
[[ -x "$layout_tests" ]] || { echo "skip: $layout_tests not built"; exit $SKIP; }

container="ok_size_65537.bvd"
passphrase="correct horse battery staple"
expected="$(grep -A12 "\"file\": \"containers/$container\"" "$vectors/manifest.json" | grep -m1 '"sha256"' | cut -d'"' -f4)"
[[ -n "$expected" ]] || { echo "FAIL: no expected digest for $container"; exit 1; }

start_work single
# Where the widgets are, from the same layout code the program runs (960 × 660, density 1).
layout_probe "$layout_tests" 'SingleFileWindowLayout.*'
require_positions drop_tab choose passphrase decrypt

start_xvfb
cp "$vectors/containers/$container" "$work/in/"
use_throwaway_home
start_app "$app"

click drop_tab
click choose
choose_in_dialog open "$work/in/$container"
unlock "$passphrase" decrypt
zenity_window || fail "the save dialog did not appear"
save_as "$work/out/descifrado.bin"

got="$(sha256sum "$work/out/descifrado.bin" | cut -d' ' -f1)"
[[ "$got" == "$expected" ]] || fail "digest $got, expected $expected"
expect_only_file "$work/out" descifrado.bin
expect_app_running
echo "ok: $container decrypted through zenity to the chosen path"
