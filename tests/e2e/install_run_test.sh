#!/usr/bin/env bash
# A whole installation through the window: untick "Launch after install",
# click Install, see the finished state (check mark drawn), close without a
# question. Then the files, the uninstall script, the desktop shortcut and the
# uninstall entry are where they belong. Everything made is removed at the end.
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"

title="E2E App $$"
mkdir -p "$work/setup" "$work/content/bin/data"
cp "$setup_exe" "$work/setup/Setup.exe"
printf 'Title=%s\r\nVersion=2.0\r\nWin32=bin\\app.exe\r\nWin64=bin\\app.exe\r\n' "$title" \
  >"$work/content/Info.txt"
head -c 300000 /dev/urandom >"$work/content/bin/app.exe"
printf 'settings\r\n' >"$work/content/bin/data/app.ini"
(cd "$work/content" && zip -q -r -P "$password" "$work/setup/Setup.dat" Info.txt bin) ||
  fail "cannot make the package with zip"

installed=""
remove_traces() {
  [ -n "$installed" ] && rm -rf "$installed"
  # Wine mirrors a desktop shortcut as a .desktop file in the home folder.
  find "$WINEPREFIX/drive_c/users" "$HOME" \( -name "$title.lnk" -o -name "$title.desktop" \) \
    -delete 2>/dev/null
  "$wine_run" reg query 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall' /s \
    2>/dev/null | tr -d '\r' |
    awk -v t="$title" '/^HKEY_/ { key = $0 } /DisplayName/ && index($0, t) { print key }' |
    sort -u | while read -r key; do "$wine_run" reg delete "$key" /f >/dev/null 2>&1; done
}
trap 'remove_traces; cleanup' EXIT

start_setup "$work/setup/Setup.exe"
drive_window click 296 241 sleep 300 || fail "unticking Launch"
drive_window click 480 458 || fail "clicking Install"
# The finished state: the check mark over the install arrow, no question.
# (each expect-pixel polls for 3 s; the extraction of 300 KB takes well under 30 s)
for _ in $(seq 10); do
  drive_window expect-pixel 553 478 1E9E3C >/dev/null 2>&1 && break
done
drive_window expect-pixel 553 478 1E9E3C || fail "no check mark after the install"
screenshot install_finished
drive_window click 660 458 no-message 1000 wait-exit 15000 || fail "closing after the install"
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
"$wine_run" reg query 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall' /s \
  >"$work/reg.out" 2>&1
grep -q "DisplayName.*$title" "$work/reg.out" || { cat "$work/reg.out"; fail "no uninstall entry"; }
echo "PASS"
