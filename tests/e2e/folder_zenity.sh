#!/usr/bin/env bash
# The real program under Xvfb with the real zenity dialogs, driven by xdotool as a user would:
# "Arrastrar", "Carpeta protegida", "Elegir carpeta…" (the folder typed into zenity's location
# field), the passphrase, "Abrir", a click on a picture in the tree, "Extraer" and a path typed into
# zenity's save dialog; the extracted file must equal the picture the store was written from.
# With BVD_SHOT set, a screenshot of the window with the picture previewed is saved there.
# Exit 77 (skipped) when a tool it needs is missing.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_session.bash"

app="${BVD_APP:-}"
folder_tests="${BVD_FOLDER_TESTS:-$(dirname "${app:-/nonexistent}")/../tests/folder_tests}"

require_tools Xvfb xdotool zenity xdpyinfo cmp
[[ -n "${BVD_SHOT:-}" ]] && require_tools import
[[ -x "$app" ]] || { echo "skip: BVD_APP must be set"; exit $SKIP; }
[[ -x "$folder_tests" ]] || { echo "skip: $folder_tests not built"; exit $SKIP; }

passphrase="atardecer en la sierra"
start_work folder
layout_probe "$folder_tests" 'FolderWindowLayout.*' BVD_STORE_OUT="$work/in/viaje"
require_positions drop_tab folder_tab choose passphrase open picture_row extract
[[ -f "$work/in/viaje/BRIMVOLDER" && -f "$work/in/viaje.png" ]] || fail "the store was not written"

start_xvfb
use_throwaway_home
folder_chooser_in_working_folder
start_app "$app"

click drop_tab
click folder_tab
click choose
choose_in_dialog folder "$work/in/viaje"
unlock "$passphrase" open
sleep 1.5
click picture_row
sleep 1.5
if [[ -n "${BVD_SHOT:-}" ]]; then
  import -window "$app_win" "$BVD_SHOT" || fail "no screenshot"
fi

click extract
zenity_window || fail "the save dialog did not appear (was the folder opened and the picture selected?)"
save_as "$work/out/copia.png"
cmp -s "$work/out/copia.png" "$work/in/viaje.png" || fail "the extracted picture differs from the original"
expect_only_file "$work/out" copia.png
expect_app_running
echo "ok: protected folder opened through zenity, picture previewed and extracted byte for byte"
