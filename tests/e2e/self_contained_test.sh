#!/usr/bin/env bash
# A self-contained setup made by `zipsetup build --stub`, with the publisher's
# icon and version in place of the stub's: it starts and shows its window as
# the stub does. The package is read
# where it lies in the program's own file, so no copy of it is written while
# the window shows, and none is left when the setup closes or is killed. The
# same setup cut short (a damaged package, no "Setup.dat" beside it) reports
# the package as not found and ends with 0.
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"

mkdir -p "$work/content/bin" "$work/whole" "$work/cut"
printf 'Title=Bundled App\r\nVersion=3.1\r\nWin32=bin\\app.exe\r\nWin64=bin\\app.exe\r\n' \
  >"$work/content/Info.txt"
head -c 200000 /dev/urandom >"$work/content/bin/app.exe"
convert -size 48x48 xc:'#209040' -define icon:auto-resize=48,32,16 "$work/app.ico" ||
  fail "cannot draw an icon (ImageMagick)"
"$wine_run" "$zipsetup_exe" build --stub "$setup_exe" --icon "$work/app.ico" "$work/content" \
  -o "$work/whole/BundledSetup.exe" >"$work/build.out" 2>&1 ||
  { cat "$work/build.out"; fail "zipsetup build --stub --icon"; }
# The same package on its own, to tell where the program ends.
"$wine_run" "$zipsetup_exe" build --package-only --uninstaller "$(dirname "$setup_exe")/uninstall.exe" \
  "$work/content" -o "$work/plain.dat" >"$work/build.out" 2>&1 ||
  { cat "$work/build.out"; fail "zipsetup build --package-only"; }
cmp -s <(tail -c "$(stat -c %s "$work/plain.dat")" "$work/whole/BundledSetup.exe") "$work/plain.dat" ||
  fail "the package behind the setup is not the one built on its own"
before=$(temp_packages)

start_setup "$work/whole/BundledSetup.exe"
drive_window check-text "Browse ..." || fail "no window for the self-contained setup"
[ "$(temp_packages)" = "$before" ] || fail "a copy of the package while the setup runs"
screenshot self_contained
drive_window click-control Close expect-message "Exit Setup?" 10000 answer Yes wait-exit 15000 ||
  fail "closing the self-contained setup"
status=$(setup_status 20)
[ "$status" = 0 ] || fail "exit status $status, expected 0"
[ "$(temp_packages)" = "$before" ] || fail "temporary package files left: $(temp_packages)"

# Killed while its window shows: nothing of it stays behind.
start_setup "$work/whole/BundledSetup.exe"
drive_window check-text "Browse ..." terminate || fail "no window to end"
setup_status 20 >/dev/null || true
[ "$(temp_packages)" = "$before" ] || fail "package files left after a kill: $(temp_packages)"
[ "$(ls "$work/whole")" = "BundledSetup.exe" ] || fail "files written beside the setup"

# Cut 200 bytes after the end of the program: the marker and a damaged package.
program_end=$(($(stat -c %s "$work/whole/BundledSetup.exe") - $(stat -c %s "$work/plain.dat") - 15))
head -c $((program_end + 200)) "$work/whole/BundledSetup.exe" >"$work/cut/BundledSetup.exe"
start_setup "$work/cut/BundledSetup.exe"
drive expect-message 'File "Setup.dat" not found!' 30000 answer OK ||
  fail "the not-found message for a damaged appended package"
status=$(setup_status 20)
[ "$status" = 0 ] || fail "exit status $status, expected 0"
[ "$(temp_packages)" = "$before" ] || fail "temporary package files left: $(temp_packages)"
echo "PASS"
