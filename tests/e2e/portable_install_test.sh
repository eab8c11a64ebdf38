#!/usr/bin/env bash
# A portable installation: ticking "Install ... as portable" puts the desktop
# entry into the folder box and unticks the shortcut box; unticking it brings
# back the default entry and the shortcut. The install then
# leaves out the top-level manifest and uninstall.exe (one of each in a
# sub-folder is the application's and installs), and writes no uninstall
# script, no registry entry and no shortcut.
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/install_lib.sh"

title="E2E Portable $$"
mkdir -p "$work/setup" "$work/content/tools"
cp "$setup_exe" "$work/setup/Setup.exe"
printf 'Title=%s\r\nVersion=3.1\r\nWin32=app.exe\r\nWin64=app.exe\r\n' "$title" \
  >"$work/content/Info.txt"
printf 'program\r\n' >"$work/content/app.exe"
printf 'uninstaller\r\n' >"$work/content/uninstall.exe"
printf 'another uninstaller\r\n' >"$work/content/tools/uninstall.exe"
printf 'kept\r\n' >"$work/content/tools/readme.txt"
printf 'the tools'"'"' own notes\r\n' >"$work/content/tools/Info.txt"
(cd "$work/content" && zip -q -r -P "$password" "$work/setup/Setup.dat" Info.txt app.exe \
  uninstall.exe tools) || fail "cannot make the package with zip"

installed=""
trap '[ -n "$installed" ] && rm -rf "$installed"; remove_install_traces "$title"; cleanup' EXIT

profile=$(user_profile)
desktop_entry="$profile\\Desktop\\$title"
default_entry="$profile\\AppData\\Local\\Programs\\$title"
start_setup "$work/setup/Setup.exe"
drive_window expect-checked "Create a desktop shortcut" 1 || fail "the shortcut box starts unticked"
# Either way the box replaces a folder the user typed.
drive_window type 'D:\Elsewhere' || fail "typing a folder"
set_check "Install $title as portable" 1 || fail "ticking the portable box"
drive_window check-text "$desktop_entry" expect-checked "Create a desktop shortcut" 0 ||
  fail "the portable box does not switch to the desktop entry and untick the shortcut"
drive_window type 'D:\Elsewhere' || fail "typing a folder"
set_check "Install $title as portable" 0 || fail "unticking the portable box"
drive_window check-text "$default_entry" expect-checked "Create a desktop shortcut" 1 ||
  fail "unticking the portable box does not restore the default entry and the shortcut"
set_check "Install $title as portable" 1 || fail "ticking the portable box again"
drive_window check-text "$desktop_entry" expect-checked "Create a desktop shortcut" 0 ||
  fail "the portable box ticked again does not switch to the desktop entry"
set_check "Launch $title after install" 0 || fail "unticking Launch"
drive_window click-control Install || fail "clicking Install"
wait_installed || fail "no check mark after the install"
screenshot portable_finished
drive_window click-control Close no-message 1000 wait-exit 15000 || fail "closing after the install"
status=$(setup_status 20)
[ "$status" = 0 ] || fail "exit status $status, expected 0"

installed=$(readlink -f "$(unix_path "$desktop_entry")")
[ -d "$installed" ] || fail "nothing installed in $desktop_entry"
echo "installed in $installed"
(cd "$installed" && find . | sort) >"$work/found"
sed 's/^/  found: /' "$work/found"
cmp -s "$installed/app.exe" "$work/content/app.exe" || fail "app.exe missing or different"
cmp -s "$installed/tools/readme.txt" "$work/content/tools/readme.txt" ||
  fail "tools/readme.txt missing or different"
cmp -s "$installed/tools/uninstall.exe" "$work/content/tools/uninstall.exe" ||
  fail "tools/uninstall.exe missing or different"
cmp -s "$installed/tools/Info.txt" "$work/content/tools/Info.txt" ||
  fail "tools/Info.txt missing or different"
[ -e "$installed/uninstall.exe" ] && fail "the top-level uninstall.exe was installed"
[ -e "$installed/Info.txt" ] && fail "the manifest was installed"
[ -e "$installed/uninstall.bat" ] && fail "a portable install wrote uninstall.bat"
[ -n "$(find_shortcuts "$title")" ] && fail "a portable install made a desktop shortcut"
[ -n "$(uninstall_keys "$title")" ] && fail "a portable install wrote an uninstall entry"
# Nothing else: the folder itself, app.exe, tools and its three files.
[ "$(wc -l <"$work/found")" = 6 ] || fail "unexpected files in the portable folder"
echo "PASS"
