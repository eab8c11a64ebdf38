#!/usr/bin/env bash
# The kit's own uninstaller, unattended. A package built with `zipsetup build
# --stub` from a folder without an uninstaller is installed through the
# window; then, in the destination:
# - a script changed to remove a file beside the destination makes
#   `uninstall.exe /VERYSILENT` remove nothing and end with 1;
# - `uninstall.exe /VERYSILENT /LOG=file` ends with 0, and the destination
#   (the uninstaller and its folder a moment later), the shortcut and the
#   uninstall entry are gone, while a file beside the destination and a link
#   of the title in a plug-in folder that points elsewhere stay. No copy of
#   the uninstaller is left in the temporary folder.
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/install_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/uninstall_lib.sh"

title="E2E Remove $$"
plugin_link="$WINEPREFIX/drive_c/Program Files/VSTPlugins/$title"
beside=""
trap 'remove_uninstall_traces; rm -f "$plugin_link" ${beside:+"$beside"}; cleanup' EXIT

install_package
echo "installed in $installed"
copies_before=$(uninstaller_copies)

# Beside the destination: a file of the user's, and in a plug-in folder a link
# named after the title that points at another program.
beside="$(dirname "$installed")/beside $title.txt"
printf 'the user'"'"'s\r\n' >"$beside"
mkdir -p "$work/elsewhere" "$(dirname "$plugin_link")"
printf 'another program\r\n' >"$work/elsewhere/keep.txt"
ln -s "$work/elsewhere" "$plugin_link"

# A tampered script: one line more, naming the file beside the destination.
cp "$installed/uninstall.bat" "$work/uninstall.bat.saved"
beside_win="${destination%\\*}\\beside $title.txt"
{ printf 'del "%s"\r\n' "$beside_win"; cat "$work/uninstall.bat.saved"; } >"$installed/uninstall.bat"
state=$(install_state)
log_win="$(windows_path "$work")\\uninstall.log"
status=$(run_uninstaller /VERYSILENT "/LOG=$log_win")
[ "$status" = 1 ] || { cat "$work/uninstall.out"; fail "a tampered script: status $status, expected 1"; }
[ "$(install_state)" = "$state" ] || fail "a tampered script removed something"
[ -f "$beside" ] || fail "a tampered script removed the file beside the destination"
tr -d '\r' <"$work/uninstall.log" | sed 's/^/  log: /'
grep -qF "Line 1: del \"$beside_win\"" "$work/uninstall.log" ||
  fail "the log does not name the refused line"
cp "$work/uninstall.bat.saved" "$installed/uninstall.bat"

# The real thing.
status=$(run_uninstaller /VERYSILENT "/LOG=$log_win")
[ "$status" = 0 ] || { cat "$work/uninstall.out"; fail "uninstall.exe /VERYSILENT: status $status, expected 0"; }
# The copy starts once the uninstaller has ended (slowly when emulated).
wait_destination_gone $((start_ms / 1000 + 20)) || { ls -la "$installed"; fail "the destination is still there"; }
tr -d '\r' <"$work/uninstall.log" | sed 's/^/  log: /'
[ -z "$(find_shortcuts "$title")" ] || fail "the shortcut is still there"
[ -z "$(uninstall_keys "$title")" ] || fail "the uninstall entry is still there"
[ "$(cat "$beside")" = "the user's"$'\r' ] || fail "the file beside the destination changed"
[ -L "$plugin_link" ] && [ "$(readlink "$plugin_link")" = "$work/elsewhere" ] ||
  fail "the link in the plug-in folder that points elsewhere was removed"
[ -f "$work/elsewhere/keep.txt" ] || fail "the other program's file was removed"
for line in "removed $destination\\bin\\app.exe" "removed the registry entry HKEY_LOCAL_MACHINE" \
  "exit status 0" "removed $destination\\uninstall.exe" "removed $destination"; do
  grep -qF "$line" "$work/uninstall.log" || fail "the log lacks \"$line\""
done
# The copy that removed the uninstaller has gone too.
for _ in $(seq $((start_ms / 100 + 50))); do
  [ "$(uninstaller_copies)" = "$copies_before" ] && break
  sleep 0.1
done
[ "$(uninstaller_copies)" = "$copies_before" ] ||
  fail "copies of the uninstaller stay behind: $(uninstaller_copies)"
installed=""
echo "PASS"
