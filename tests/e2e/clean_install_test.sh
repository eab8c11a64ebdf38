#!/usr/bin/env bash
# A clean install over an existing folder. Typing the folder's path shows the
# clean-install box; ticking it warns, No unticks it again, Yes keeps it. The
# install then empties the folder first: the old files are gone, the package's
# files are there. A second setup of the title offers the first install's
# folder (an update lands where the title lies); installed into a folder that
# holds a symbolic link to another folder, it shows that the cleaning does not
# follow the link.
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/install_lib.sh"

title="E2E Clean $$"
mkdir -p "$work/setup" "$work/content/bin"
cp "$setup_exe" "$work/setup/Setup.exe"
printf 'Title=%s\r\nVersion=1.5\r\nWin32=bin\\app.exe\r\nWin64=bin\\app.exe\r\n' "$title" \
  >"$work/content/Info.txt"
printf 'new program\r\n' >"$work/content/bin/app.exe"
(cd "$work/content" && zip -q -r -P "$password" "$work/setup/Setup.dat" Info.txt bin) ||
  fail "cannot make the package with zip"
warning='Your files and settings in the destination folder will be removed.\r\nAre you sure?'

trap 'remove_install_traces "$title"; cleanup' EXIT

# Installs into the existing folder $1 with the clean-install box ticked
# (answering No once first when $2 is "no-first"), and closes the window.
# With $3, the window must first offer that folder (Windows path).
clean_install() {
  local dest_win status
  dest_win=$(windows_path "$1")
  [ -n "$dest_win" ] || fail "no Windows path for $1"
  start_setup "$work/setup/Setup.exe"
  if [ -n "${3:-}" ]; then
    drive_window check-text "$3" || fail "the window does not offer the installed folder $3"
  else
    # Before the folder is typed the box is hidden: a click at its place asks
    # nothing. A point, not the box's name: the driver clicks only shown
    # controls by name.
    drive_window click 615 201 no-message 1000 ||
      fail "the clean-install box shows for a new folder"
  fi
  drive_window type "$dest_win" || fail "typing the destination"
  if [ "${2:-}" = no-first ]; then
    drive_window click-control "Clean install" expect-message "$warning" 10000 answer No \
          no-message 1000 \
          expect-checked "Clean install" 0 || fail "answering No to the clean-install warning"
  fi
  drive_window click-control "Clean install" expect-message "$warning" 10000 answer Yes \
        no-message 1000 \
        expect-checked "Clean install" 1 || fail "answering Yes to the clean-install warning"
  set_check "Launch $title after install" 0 || fail "unticking Launch"
  drive_window click-control Install || fail "clicking Install"
  wait_installed || fail "no check mark after the install"
  drive_window click-control Close no-message 1000 wait-exit 15000 ||
    fail "closing after the install"
  status=$(setup_status 20)
  [ "$status" = 0 ] || fail "exit status $status, expected 0"
  (cd "$1" && find . | sort) | sed 's/^/  found: /'
  [ -d "$1" ] || fail "the destination folder itself was removed"
  cmp -s "$1/bin/app.exe" "$work/content/bin/app.exe" || fail "bin/app.exe missing or different"
}

# The earlier installation: a file and a folder with a file in it.
dest="$work/dest/$title"
mkdir -p "$dest/old/deeper"
printf 'old settings\r\n' >"$dest/settings.ini"
printf 'old data\r\n' >"$dest/old/deeper/data.bin"
clean_install "$dest" no-first
[ -s "$dest/uninstall.bat" ] || fail "no uninstall.bat"
[ -e "$dest/settings.ini" ] && fail "the old settings.ini is still there"
[ -e "$dest/old" ] && fail "the old folder is still there"

# A link to a folder outside. Wine 8 shows a Unix link to a folder as a
# reparse point, as Windows shows a symbolic link, but cannot remove it while
# its target holds files; so the link gets a folder of its own, where the
# cleaning stopping at it leaves nothing else behind.
linked="$work/linked/$title"
mkdir -p "$linked" "$work/outside"
printf 'precious\r\n' >"$work/outside/precious.txt"
if ln -s "$work/outside" "$linked/link" 2>/dev/null; then
  clean_install "$linked" "" "$(windows_path "$dest")"
  [ -f "$work/outside/precious.txt" ] || fail "the cleaning followed the link and deleted its target's file"
  [ -L "$linked/link" ] && echo "note: the link itself stayed (Wine cannot remove it)"
else
  echo "note: cannot make a symbolic link here; the link part is not tested"
fi
echo "PASS"
