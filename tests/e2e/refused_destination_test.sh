#!/usr/bin/env bash
# Destinations the install refuses. A bare name (no drive) gets the title
# appended and is refused; so is a folder that cannot be made because a file
# of that name is in the way. Under Wine the process is an administrator, so
# both give "invalid!" with OK and never the offer to restart elevated. The
# window stays ready: closing it asks the usual question and nothing about a
# destination, and the program ends with 0.
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/install_lib.sh"

title="E2E Refused $$"
mkdir -p "$work/setup" "$work/content" "$work/parent"
cp "$setup_exe" "$work/setup/Setup.exe"
printf 'Title=%s\r\nVersion=1.0\r\nWin32=app.exe\r\nWin64=app.exe\r\n' "$title" \
  >"$work/content/Info.txt"
printf 'program\r\n' >"$work/content/app.exe"
(cd "$work/content" && zip -q -r -P "$password" "$work/setup/Setup.dat" Info.txt app.exe) ||
  fail "cannot make the package with zip"
# The parent exists, the destination's name is taken by a file.
printf 'in the way\r\n' >"$work/parent/$title"
blocked=$(windows_path "$work/parent")\\$title
invalid='The destination folder you selected is invalid!'

trap 'remove_install_traces "$title"; cleanup' EXIT

start_setup "$work/setup/Setup.exe"
drive_window type "NoDrive" click-control Install expect-message "$invalid" 10000 answer OK \
      no-message 1000 check-text "NoDrive\\$title" ||
  fail "a destination without a drive"
screenshot refused_destination
drive_window type "$blocked" click-control Install expect-message "$invalid" 10000 answer OK \
      no-message 1000 check-text "$blocked" ||
  fail "a destination whose folder cannot be made"
[ -f "$work/parent/$title" ] || fail "the file in the way was replaced"
# Still ready: the close question, then no question about a destination folder.
drive_window click-control Close expect-message "Exit Setup?" 10000 answer Yes no-message 1500 ||
  fail "closing the window"
status=$(setup_status 20)
[ "$status" = 0 ] || fail "exit status $status, expected 0"
made=$(find "$WINEPREFIX/drive_c" "$work/setup" -iname 'NoDrive' 2>/dev/null)
[ -z "$made" ] || fail "a folder was made for the bare name: $made"
[ -n "$(uninstall_keys "$title")" ] && fail "a refused install wrote an uninstall entry"
echo "PASS"
