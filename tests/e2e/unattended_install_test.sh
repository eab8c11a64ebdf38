#!/usr/bin/env bash
# /VERYSILENT leaves what an install through the window leaves. First the
# window installs (Launch unticked, Install clicked, closed when finished);
# what it left is noted and removed. Then the same setup runs with
# /VERYSILENT and a /LOG in a folder with a blank in its name: it shows no
# window at all, ends with 0, says so on its parent's console, and leaves the
# same files, desktop shortcut, uninstall script and registry values
# (the entry's GUID aside). The log tells the run step by step. Last, the
# switches deployment tools pass (/S /SP- /SUPPRESSMSGBOXES /NORESTART)
# install the same without a window. For whom the install is, last:
# /CURRENTUSER keeps it the user's though Wine runs every process as an
# administrator, /ALLUSERS makes it the machine's. Then an install with /DIR
# elsewhere, and the setup again without /DIR: it updates that copy where it
# lies, with one entry.
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/install_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/unattended_lib.sh"

title="E2E Unattended $$"
mkdir -p "$work/setup" "$work/content/bin/data" "$work/log folder"
cp "$setup_exe" "$work/setup/Setup.exe"
printf 'Title=%s\r\nVersion=2.5\r\nWin32=bin\\app32.exe\r\nWin64=bin\\app.exe\r\n' "$title" \
  >"$work/content/Info.txt"
printf 'WebPage=https://example.com/welcome\r\n' >>"$work/content/Info.txt"
head -c 200000 /dev/urandom >"$work/content/bin/app.exe"
printf 'the 32-bit program\r\n' >"$work/content/bin/app32.exe"
printf 'settings\r\n' >"$work/content/bin/data/app.ini"
printf 'uninstaller\r\n' >"$work/content/uninstall.exe"
(cd "$work/content" && zip -q -r -P "$password" "$work/setup/Setup.dat" Info.txt bin uninstall.exe) ||
  fail "cannot make the package with zip"

destination="$(user_profile)\AppData\Local\Programs\\$title"
# /ALLUSERS: the Program Files folder of the machine's width.
machine_destination="C:\Program Files\\$title"
remove_traces() {
  local folder installed
  for folder in "$destination" "$machine_destination"; do
    installed=$(unix_path "$folder")
    [ -n "$installed" ] && rm -rf "$installed"
  done
  remove_install_traces "$title"
}
trap 'remove_traces; cleanup' EXIT

# What an install left, comparable across runs: the files with their
# checksums, the shortcut's texts, the script and the entry's values, with
# the entry's GUID written as {GUID}.
install_state() {
  local installed link key
  installed=$(unix_path "$destination")
  [ -d "$installed" ] || fail "nothing installed in $destination"
  echo "== files"
  # The script names the GUID: compared as text below.
  (cd "$installed" && find . -printf '%y %p\n' | sort &&
    find . -type f ! -name uninstall.bat -exec md5sum {} + | sort)
  echo "== script"
  tr -d '\r' <"$installed/uninstall.bat" | sed -E 's/\{[0-9A-F-]{36}\}/{GUID}/'
  echo "== shortcut"
  link=$(find_shortcuts "$title" | head -1)
  [ -n "$link" ] || fail "no desktop shortcut"
  # Words and paths only: the link's file times are bytes that now and then
  # read as a run of printable characters, which differ from one install to
  # the next.
  { strings -n 8 -e l "$link"; strings -n 8 "$link"; } | grep -E '[A-Za-z]{4}' | sort -u
  echo "== entry"
  key=$(uninstall_keys "$title")
  [ "$(printf '%s\n' "$key" | grep -c .)" = 1 ] || fail "expected one uninstall key, found: $key"
  registry_dump "$key" | grep . | sed -E 's/\{[0-9A-F-]{36}\}/{GUID}/'
}

# The window's install.
start_setup "$work/setup/Setup.exe"
set_check "Launch $title after install" 0 || fail "unticking Launch"
drive_window click-control Install || fail "clicking Install"
wait_installed || fail "no check mark after the install"
drive_window click-control Close no-message 1000 wait-exit 15000 || fail "closing after the install"
status=$(setup_status 20)
[ "$status" = 0 ] || fail "the window's install: exit status $status, expected 0"
install_state >"$work/by-window.txt"
grep -c REG_SZ "$work/by-window.txt" | grep -qx 11 || fail "the window's entry lacks its eleven values"
remove_traces

# The same setup with no window.
log_win="$(windows_path "$work/log folder")\\setup run.log"
launch_setup "$work/setup/Setup.exe" "/VERYSILENT /LOG=\"$log_win\""
status=$?
sed 's/^/  launcher: /' "$work/launch.err"
[ "$status" = 0 ] || fail "/VERYSILENT: exit status $status, expected 0"
[ -z "$(windows_shown)" ] || fail "/VERYSILENT showed a window: $(windows_shown)"
expect_line "$work/console" "Setup: installed (exit code 0)"
install_state >"$work/unattended.txt"
diff "$work/by-window.txt" "$work/unattended.txt" ||
  fail "the unattended install differs from the window's"

log="$work/log folder/setup run.log"
sed 's/^/  log: /' "$log"
expect_line "$log" "Setup started: \"$(windows_path "$work/setup/Setup.exe")\" /VERYSILENT /LOG=\"$log_win\""
expect_line "$log" "Package: \"$(windows_path "$work/setup/Setup.dat")\""
expect_line "$log" "Application: $title 2.5"
expect_line "$log" "Destination: $destination"
expect_line "$log" "Extracted: every item installed"
expect_line "$log" "Desktop shortcut: "
expect_line "$log" "Uninstall support: \"uninstall.bat\" and the uninstall entry written"
expect_line "$log" "Exit code 0: installed"
grep -q "Web page opened" "$log" && fail "a web page was opened without /LAUNCH"
# Every line stamped with the local time; lines end in CR LF.
[ "$(grep -cE '^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ' "$log")" = "$(wc -l <"$log")" ] ||
  fail "a log line lacks its time stamp"
[ "$(grep -c $'\r$' "$log")" = "$(wc -l <"$log")" ] || fail "a log line lacks its CR"

# The command line deployment tools pass: /S is /VERYSILENT, the others
# change nothing.
remove_traces
launch_setup "$work/setup/Setup.exe" "/S /SP- /SUPPRESSMSGBOXES /NORESTART"
status=$?
[ "$status" = 0 ] || fail "/S /SP- /SUPPRESSMSGBOXES /NORESTART: exit status $status, expected 0"
[ -z "$(windows_shown)" ] || fail "/S showed a window: $(windows_shown)"
install_state >"$work/deployed.txt"
diff "$work/by-window.txt" "$work/deployed.txt" || fail "the install with /S differs from the window's"

# The one entry of the title: under the list $1, none under the other list $2.
only_entry_under() {
  local keys
  keys=$(uninstall_keys "$title" "$1")
  [ "$(printf '%s\n' "$keys" | grep -c .)" = 1 ] || fail "expected one entry under $1, found: $keys"
  [ -z "$(uninstall_keys "$title" "$2")" ] || fail "an entry under $2 as well"
}

remove_traces
launch_setup "$work/setup/Setup.exe" "/VERYSILENT /CURRENTUSER"
status=$?
[ "$status" = 0 ] || fail "/CURRENTUSER: exit status $status, expected 0"
[ -f "$(unix_path "$destination")/bin/app.exe" ] || fail "/CURRENTUSER: nothing in $destination"
only_entry_under "$user_uninstall_root" "$uninstall_root"
grep -qF 'reg delete HKEY_CURRENT_USER\SOFTWARE\' "$(unix_path "$destination")/uninstall.bat" ||
  fail "/CURRENTUSER: the script does not remove the user's entry"
link=$(find_shortcuts "$title")
[ -n "$link" ] || fail "/CURRENTUSER: no desktop shortcut"
! grep -qi '/public/' <<<"$link" || fail "/CURRENTUSER: a shortcut on the common desktop: $link"

remove_traces
launch_setup "$work/setup/Setup.exe" "/VERYSILENT /ALLUSERS"
status=$?
machine_installed=$(unix_path "$machine_destination")
[ "$status" = 0 ] || fail "/ALLUSERS: exit status $status, expected 0"
[ -f "$machine_installed/bin/app.exe" ] || fail "/ALLUSERS: nothing in $machine_destination"
only_entry_under "$uninstall_root" "$user_uninstall_root"
link=$(find_shortcuts "$title")
[ "$(grep -ci "/public/desktop/$title.lnk\$" <<<"$link")" = 1 ] ||
  fail "/ALLUSERS: no shortcut on the common desktop: $link"

remove_traces
mkdir -p "$work/elsewhere"
elsewhere="$(windows_path "$work/elsewhere")\\$title"
launch_setup "$work/setup/Setup.exe" "/VERYSILENT /DIR=\"$elsewhere\""
status=$?
[ "$status" = 0 ] || fail "/DIR elsewhere: exit status $status, expected 0"
launch_setup "$work/setup/Setup.exe" "/VERYSILENT /LOG=\"$log_win\""
status=$?
[ "$status" = 0 ] || fail "the update without /DIR: exit status $status, expected 0"
expect_line "$log" "Destination: $elsewhere"
[ -f "$work/elsewhere/$title/bin/app.exe" ] || fail "the update is not in $elsewhere"
[ -e "$(unix_path "$destination")" ] && fail "the update went to the default folder, not to $elsewhere"
keys=$(uninstall_keys "$title")
[ "$(printf '%s\n' "$keys" | grep -c .)" = 1 ] || fail "after the update in place: entries $keys"
echo "PASS"
