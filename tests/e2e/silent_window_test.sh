#!/usr/bin/env bash
# /SILENT: the window shows its progress ("Extracting ..." and the bar),
# asks nothing and closes by itself when the install is done; exit status 0.
# Closed by the user while it installs, it asks nothing either: what it had
# installed goes again and the exit status is 7 (cancelled).
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/install_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/unattended_lib.sh"

title="E2E Silent $$"
mkdir -p "$work/setup" "$work/content/data" "$work/dest"
cp "$setup_exe" "$work/setup/Setup.exe"
printf 'Title=%s\r\nVersion=1.0\r\nWin32=app.exe\r\nWin64=app.exe\r\n' "$title" \
  >"$work/content/Info.txt"
printf 'program\r\n' >"$work/content/app.exe"
# Many small files: the extraction takes long enough to be watched.
for i in $(seq 3000); do echo "file $i" >"$work/content/data/f$i.txt"; done
(cd "$work/content" && zip -q -r -P "$password" "$work/setup/Setup.dat" Info.txt app.exe data) ||
  fail "cannot make the package with zip"
log="$work/silent.log"
log_win=$(windows_path "$log")

trap 'remove_install_traces "$title"; cleanup' EXIT

# Installs by itself, showing the progress, and closes.
start_launched_setup "$work/setup/Setup.exe" \
  "/SILENT /DIR=\"$(windows_path "$work/dest")\\first\" /LOG=\"$log_win\""
drive wait-window ZipSetupForm "$start_ms" wait-text-start "Extracting data/" 30000 ||
  fail "no progress in the window"
screenshot silent_progress
drive wait-window ZipSetupForm 5000 no-message 500 wait-exit 60000 ||
  fail "the window did not close by itself"
status=$(setup_status 30)
[ "$status" = 0 ] || fail "/SILENT: exit status $status, expected 0"
[ "$(windows_shown)" = "ZipSetupForm: Setup" ] || fail "other windows than the setup's: $(windows_shown)"
[ "$(find "$work/dest/first/$title/data" -type f | wc -l)" = 3000 ] || fail "not every file installed"
[ -n "$(uninstall_keys "$title")" ] || fail "no uninstall entry"
expect_line "$log" "Exit code 0: installed"
remove_install_traces "$title"

# Closed while it installs: no question, the run undone, exit 7.
rm -f "$log"
start_launched_setup "$work/setup/Setup.exe" \
  "/SILENT /DIR=\"$(windows_path "$work/dest")\\second\" /LOG=\"$log_win\""
drive wait-window ZipSetupForm "$start_ms" wait-text-start "Extracting data/" 30000 \
      click-control Close no-message 1500 wait-exit 30000 ||
  fail "closing the window during the install"
status=$(setup_status 30)
[ "$status" = 7 ] || fail "closed /SILENT: exit status $status, expected 7"
[ -e "$work/dest/second" ] && fail "the cancelled install left $(find "$work/dest/second" | head -3)"
[ -n "$(uninstall_keys "$title")" ] && fail "the cancelled install wrote an uninstall entry"
expect_line "$log" "Cancelled: what the run had installed was removed"
expect_line "$log" "Exit code 7: cancelled"
echo "PASS"
