#!/usr/bin/env bash
# Launch after install: with the box left ticked, the installed application
# starts (the demo program notes its start in "launched.txt" beside itself;
# it is the manifest's 64-bit executable, as Wine is 64-bit Windows, and the
# 32-bit entry names a file that is no program)
# and the setup window closes by itself with exit status 0; the uninstall
# script and entry are still written after the launch. The demo program is
# ended afterwards.
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/install_lib.sh"

demo=${ZIPSETUP_DEMO_APP:?the demo program, set by the test registration}
[ -f "$demo" ] || fail "no demo program at $demo"
title="E2E Launch $$"
mkdir -p "$work/setup" "$work/content/bin"
cp "$setup_exe" "$work/setup/Setup.exe"
printf 'Title=%s\r\nVersion=4.0\r\nWin32=bin\\Synth32.exe\r\nWin64=bin\\ExampleSynth.exe\r\n' \
  "$title" >"$work/content/Info.txt"
cp "$demo" "$work/content/bin/ExampleSynth.exe"
printf 'not a program\r\n' >"$work/content/bin/Synth32.exe"
(cd "$work/content" && zip -q -r -P "$password" "$work/setup/Setup.dat" Info.txt bin) ||
  fail "cannot make the package with zip"

# Installed below the scratch folder (passed as the first argument), so the
# driver's only-from finds the started program's window as well.
dest="$work/dest/$title"
mkdir -p "$work/dest"
dest_win=$(windows_path "$work/dest")\\$title
end_demo() {
  drive wait-window ExampleSynthDemo 500 terminate >/dev/null 2>&1
}
trap 'end_demo; remove_install_traces "$title"; cleanup' EXIT

start_setup "$work/setup/Setup.exe" "$dest_win"
drive_window check-text "$dest_win" expect-checked "Launch $title after install" 1 ||
  fail "the window with the destination and Launch ticked"
set_check "Create a desktop shortcut" 0 || fail "unticking the shortcut"
drive_window click-control Install wait-exit 30000 ||
  fail "the window did not close after the install"
status=$(setup_status 20)
[ "$status" = 0 ] || fail "exit status $status, expected 0"
drive wait-window ExampleSynthDemo 15000 || fail "the installed program shows no window"
screenshot launched_program
[ -f "$dest/bin/launched.txt" ] || fail "the installed program did not start (no launched.txt)"
cmp -s "$dest/bin/ExampleSynth.exe" "$demo" || fail "the installed program differs"
[ -s "$dest/uninstall.bat" ] || fail "no uninstall.bat after launching"
[ -n "$(uninstall_keys "$title")" ] || fail "no uninstall entry after launching"
drive wait-window ExampleSynthDemo 5000 terminate || fail "ending the demo program"
echo "PASS"
