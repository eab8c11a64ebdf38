#!/usr/bin/env bash
# A whole installation through the window: untick "Launch after install",
# click Install, see the finished state (check mark drawn), close without a
# question. Then the files, the uninstall script, the desktop shortcut and the
# uninstall entry are where they belong, and read back they say the same: the
# shortcut points at the executable, the entry's ten values describe this
# install, the script removes exactly what was installed and the same registry
# key. Wine is 64-bit Windows, so the shortcut and the entry name the
# manifest's 64-bit executable. Everything made is removed at the end.
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/install_lib.sh"

title="E2E App $$"
mkdir -p "$work/setup" "$work/content/bin/data"
cp "$setup_exe" "$work/setup/Setup.exe"
printf 'Title=%s\r\nVersion=2.0\r\nWin32=bin\\app32.exe\r\nWin64=bin\\app.exe\r\n' "$title" \
  >"$work/content/Info.txt"
head -c 300000 /dev/urandom >"$work/content/bin/app.exe"
printf 'the 32-bit program\r\n' >"$work/content/bin/app32.exe"
printf 'settings\r\n' >"$work/content/bin/data/app.ini"
# The publisher's uninstaller travels in the package; a normal install keeps it.
printf 'uninstaller\r\n' >"$work/content/uninstall.exe"
(cd "$work/content" && zip -q -r -P "$password" "$work/setup/Setup.dat" Info.txt bin uninstall.exe) ||
  fail "cannot make the package with zip"

installed=""
remove_traces() {
  [ -n "$installed" ] && rm -rf "$installed"
  # Also when a step failed before the folder was looked for.
  find "$WINEPREFIX/drive_c/users" -maxdepth 6 -type d -name "$title" -prune -exec rm -rf {} +
  # Wine mirrors a desktop shortcut as a .desktop file in the home folder.
  remove_install_traces "$title"
}
trap 'remove_traces; cleanup' EXIT

day_before=$(date +%y%m%d)
start_setup "$work/setup/Setup.exe"
set_check "Launch $title after install" 0 || fail "unticking Launch"
drive_window click-control Install || fail "clicking Install"
# The finished state: the check mark over the install arrow, no question.
# (each expect-pixel polls for 3 s; the extraction of 300 KB takes well under 30 s)
for _ in $(seq 10); do
  drive_window expect-pixel 553 478 1E9E3C >/dev/null 2>&1 && break
done
drive_window expect-pixel 553 478 1E9E3C || fail "no check mark after the install"
screenshot install_finished
drive_window click-control Close no-message 1000 wait-exit 15000 || fail "closing after the install"
status=$(setup_status 20)
[ "$status" = 0 ] || fail "exit status $status, expected 0"

installed=$(find "$WINEPREFIX/drive_c/users" -type d -name "$title" | head -1)
[ -n "$installed" ] || fail "no installed folder named \"$title\""
echo "installed in $installed"
cmp -s "$installed/bin/app.exe" "$work/content/bin/app.exe" || fail "bin/app.exe differs"
cmp -s "$installed/bin/data/app.ini" "$work/content/bin/data/app.ini" || fail "app.ini differs"
[ -e "$installed/Info.txt" ] && fail "the manifest was installed"
[ -s "$installed/uninstall.bat" ] || fail "no uninstall.bat"
grep -q "$title.lnk" "$installed/uninstall.bat" || fail "uninstall.bat does not remove the shortcut"
link=$(find "$WINEPREFIX/drive_c/users" "$HOME" -name "$title.lnk" 2>/dev/null | head -1)
[ -n "$link" ] || fail "no desktop shortcut"
"$wine_run" reg query "$uninstall_root" /s "$reg_view" >"$work/reg.out" 2>&1
grep -q "DisplayName.*$title" "$work/reg.out" || { cat "$work/reg.out"; fail "no uninstall entry"; }
day_after=$(date +%y%m%d)
[ -f "$installed/uninstall.exe" ] || fail "uninstall.exe was not installed"

# The destination as Windows sees it: the default entry, below the local
# application data folder.
destination="$(user_profile)\AppData\Local\Programs\\$title"
[ "$(readlink -f "$(unix_path "$destination")")" = "$(readlink -f "$installed")" ] ||
  fail "installed in $installed, not in $destination"
exe="$destination\bin\app.exe"

# The uninstall entry: one new key named by a braced upper-case GUID, holding
# exactly the eleven string values and the three DWORD values.
keys=$(uninstall_keys "$title")
[ "$(printf '%s\n' "$keys" | grep -c .)" = 1 ] || fail "expected one uninstall key, found: $keys"
key_re='HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\'
key_re+='\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\}'
printf '%s\n' "$keys" | grep -Eqx "$key_re" ||
  fail "uninstall key \"$keys\" is not the Uninstall key with a GUID"
key=$keys
registry_dump "$key" >"$work/key.out"
sed 's/^/  registry: /' "$work/key.out"
[ "$(grep -c 'REG_SZ' "$work/key.out")" = 11 ] || fail "the key does not hold eleven string values"
[ "$(grep -c 'REG_DWORD' "$work/key.out")" = 3 ] || fail "the key does not hold three DWORD values"
for flag in NoModify NoRepair; do
  grep -Eq "^ *$flag +REG_DWORD +0x0*1\s*\$" "$work/key.out" || fail "$flag is not 1"
done
grep -Eq '^ *EstimatedSize +REG_DWORD +0x[0-9a-fA-F]+' "$work/key.out" || fail "no EstimatedSize"
expect_value() {
  local got
  got=$(registry_value "$work/key.out" "$1") || fail "no string value $1"
  [ "$got" = "$2" ] || fail "$1 is \"$got\", expected \"$2\""
}
expect_value DisplayName "$title"
expect_value DisplayIcon "$exe"
# The version as the window shows it, trailing blank included.
expect_value DisplayVersion "v2.0 "
expect_value ApplicationVersion "v2.0 "
expect_value InstallLocation "$destination"
expect_value UninstallString "\"$destination\\uninstall.exe\""
expect_value QuietUninstallString "\"$destination\\uninstall.exe\" /VERYSILENT"
expect_value Publisher "Varnholt"
expect_value URLInfoAbout "${ZIPSETUP_PUBLISHER_URL:?set by the test registration}"
expect_value Contact "${ZIPSETUP_SUPPORT_EMAIL:?set by the test registration}"
install_date=$(registry_value "$work/key.out" InstallDate) || fail "no InstallDate"
[ "$install_date" = "$day_before" ] || [ "$install_date" = "$day_after" ] ||
  fail "InstallDate is \"$install_date\", expected $day_before (yymmdd)"

# The shortcut's target: the link stores the executable's path, as UTF-16 or
# as ANSI text (in its link information and its item list).
{ strings -n 8 -e l "$link"; strings -n 8 "$link"; } >"$work/link.txt"
grep -qiF "$exe" "$work/link.txt" || { cat "$work/link.txt"; fail "the shortcut does not name $exe"; }
grep -qiF 'app32.exe' "$work/link.txt" && fail "the shortcut names the 32-bit executable"

# The uninstall script, line by line: the package's files from the last to the
# first, then its folders the same way, the shortcut, the same registry key,
# the script itself and the destination. Every line ends in CR LF.
bat="$installed/uninstall.bat"
[ "$(tail -c 2 "$bat" | od -An -tx1 | tr -d ' ')" = 0d0a ] || fail "uninstall.bat does not end in CR LF"
[ "$(grep -c $'\r$' "$bat")" = "$(wc -l <"$bat")" ] || fail "a line of uninstall.bat lacks its CR"
shortcut_line=$(tr -d '\r' <"$bat" | grep -F "\\$title.lnk\"") || fail "no shortcut line"
shortcut_win=${shortcut_line#del \"}
shortcut_win=${shortcut_win%\"}
[ "$(readlink -f "$(unix_path "$shortcut_win")")" = "$(readlink -f "$link")" ] ||
  fail "uninstall.bat deletes $shortcut_win, not the shortcut $link"
unzip -Z1 "$work/setup/Setup.dat" | tac >"$work/items"
{
  grep -v '/$' "$work/items" | while read -r item; do
    printf 'del "%s\\%s"\n' "$destination" "${item//\//\\}"
  done
  grep '/$' "$work/items" | while read -r item; do
    printf 'rd "%s\\%s"\n' "$destination" "${item//\//\\}"
  done
  printf '%s\n' "$shortcut_line"
  printf 'reg delete %s /f\n' "$key"
  printf 'del "%s\\uninstall.bat"\n' "$destination"
  printf 'rd "%s"\n' "$destination"
} >"$work/expected.bat"
tr -d '\r' <"$bat" >"$work/got.bat"
diff "$work/expected.bat" "$work/got.bat" || fail "uninstall.bat differs from the expected lines"
grep -q '^rd ".*\\bin\\data\\"$' "$work/got.bat" || fail 'no rd line for bin\data\'
echo "PASS"
