#!/usr/bin/env bash
# Updates as a deployment runs them (/VERYSILENT), with the shipped setup:
# version 1 is installed; the user adds a file of their own; then
# - version 2 while version 1's program runs: exit code 6, its file named in
#   the log, nothing changed;
# - version 2 with a damaged item: exit code 1, nothing changed;
# - version 2 in the window while the program runs: the file is named, Cancel
#   changes nothing, Retry once the program has ended installs;
# - then: what version 2 no longer ships (a library, a folder) gone,
#   the user's file kept, the one uninstall entry rewritten, no copy or
#   journal of ours left;
# - the uninstaller then leaves nothing: no folder, no entry, no shortcut.
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/install_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/unattended_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/uninstall_lib.sh"

title="E2E Updates $$"
holder_pid=""
# Ends the running program: the Windows process is the child of wine-run.
stop_holder() {
  [ -n "$holder_pid" ] || return 0
  pkill -KILL -P "$holder_pid" 2>/dev/null
  wait "$holder_pid" 2>/dev/null
  holder_pid=""
}
trap 'stop_holder; remove_uninstall_traces; cleanup' EXIT

# The setup of version $2 in $work/$1: Setup.exe and Setup.dat made with zip.
# The program is a real one (the driver, which can wait), so that version 1's
# can be left running; the rest of the arguments are further files to ship.
make_setup() {
  local name=$1 version=$2 content="$work/$1/content"
  shift 2
  mkdir -p "$content/bin" "$content/data"
  printf 'Title=%s\r\nVersion=%s\r\nWin32=bin\\app.exe\r\nWin64=bin\\app.exe\r\n' \
    "$title" "$version" >"$content/Info.txt"
  cp "$driver_exe" "$content/bin/app.exe"
  cp "$(dirname "$setup_exe")/uninstall.exe" "$content/uninstall.exe"
  printf 'data of %s\r\n' "$version" >"$content/data/a.txt"
  local file
  for file in "$@"; do
    mkdir -p "$(dirname "$content/$file")"
    printf '%s of %s\r\n' "$file" "$version" >"$content/$file"
  done
  cp "$setup_exe" "$work/$name/Setup.exe"
  (cd "$content" && zip -q -r -P "$password" "$work/$name/Setup.dat" .) ||
    fail "cannot make the package of $name with zip"
}
make_setup v1 1.0 bin/riched20.dll skins/dark.skin
make_setup v2 2.0
# One byte in the middle of the package changed: inside the program, the
# largest item by far. Its bits are all turned, so it differs whatever it was.
cp -r "$work/v2" "$work/damaged"
size=$(stat -c %s "$work/damaged/Setup.dat")
byte=$(od -An -tu1 -j $((size / 2)) -N 1 "$work/damaged/Setup.dat" | tr -d ' ')
printf "\\$(printf %03o $((byte ^ 0xFF)))" |
  dd of="$work/damaged/Setup.dat" bs=1 seek=$((size / 2)) conv=notrunc 2>/dev/null

log_win="$(windows_path "$work")\\setup.log"
run() {
  rm -f "$work/setup.log"
  launch_setup "$work/$1/Setup.exe" "/VERYSILENT /LOG=\"$log_win\""
}
state() { tree_state "$installed"; }

run v1
status=$?
[ "$status" = 0 ] || { cat "$work/setup.log"; fail "installing version 1: exit code $status"; }
destination="$(user_profile)\\AppData\\Local\\Programs\\$title"
installed=$(readlink -f "$(unix_path "$destination")")
[ -f "$installed/bin/riched20.dll" ] || fail "version 1 is not in $installed"
entry=$(uninstall_keys "$title")
[ "$(echo "$entry" | wc -l)" = 1 ] && [ -n "$entry" ] || fail "version 1's entries: $entry"
printf 'the user settings\r\n' >"$installed/settings.ini"
before=$(state)

# Version 1's program runs from the destination.
"$wine_run" "$destination\\bin\\app.exe" sleep 60000 >/dev/null 2>&1 &
holder_pid=$!
# Its Windows process started, then a moment for the image to be mapped.
for _ in $(seq 100); do
  [ -n "$(pgrep -P "$holder_pid")" ] && break
  sleep 0.1
done
sleep 2
run v2
status=$?
tr -d '\r' <"$work/setup.log" | sed 's/^/  log: /'
[ "$status" = 6 ] || fail "updating while the program runs: exit code $status, expected 6"
expect_line "$work/setup.log" "In use: $destination\\bin\\app.exe"
expect_line "$work/setup.log" "Files in use: nothing was changed"
diff <(echo "$before") <(state) || fail "a run refused for a file in use changed the destination"
stop_holder
echo "a file in use: refused, nothing changed"

run damaged
status=$?
[ "$status" = 1 ] || { cat "$work/setup.log"; fail "a damaged item: exit code $status, expected 1"; }
expect_line "$work/setup.log" "nothing was changed (the package is damaged)"
diff <(echo "$before") <(state) || fail "a damaged update changed the destination"
echo "a damaged item: refused, nothing changed"

# In the window: the file in use is named, Cancel changes nothing, and
# Retry once the program has ended installs.
"$wine_run" "$destination\\bin\\app.exe" sleep 60000 >/dev/null 2>&1 &
holder_pid=$!
for _ in $(seq 100); do
  [ -n "$(pgrep -P "$holder_pid")" ] && break
  sleep 0.1
done
sleep 2
start_setup "$work/v2/Setup.exe" "$destination"
drive wait-window ZipSetupForm "$start_ms" || fail "no setup window"
set_check "Launch $title after install" 0 || fail "unticking Launch"
drive_window click-control Install \
      expect-message "These files are in use by another program:" 20000 answer Cancel ||
  fail "the window's question about the file in use"
diff <(echo "$before") <(state) || fail "Cancel changed the destination"
drive_window click-control Install \
      expect-message "$destination\\bin\\app.exe" 20000 ||
  fail "the window does not name the file in use"
stop_holder
drive answer Retry || fail "answering Retry"
wait_installed || fail "no check mark after Retry"
drive_window click-control Close no-message 1000 wait-exit 15000 || fail "closing after the install"
status=$(setup_status 30)
[ "$status" = 0 ] || fail "the window's exit status is $status"
echo "the window: a file in use named, Cancel changed nothing, Retry installed"

[ "$(cat "$installed/data/a.txt")" = $'data of 2.0\r' ] || fail "version 2 is not installed"
[ ! -e "$installed/bin/riched20.dll" ] || fail "the library version 2 no longer ships stayed"
[ ! -e "$installed/skins" ] || fail "the folder version 2 no longer ships stayed"
[ "$(cat "$installed/settings.ini")" = $'the user settings\r' ] || fail "the user's file changed"
leftovers=$(cd "$installed" && find . -name '*.~zs*' -o -name '.zipsetup-journal*')
[ -z "$leftovers" ] || fail "left behind: $leftovers"
[ "$(uninstall_keys "$title")" = "$entry" ] ||
  fail "one folder, one entry: $(uninstall_keys "$title") instead of $entry"
echo "version 2 over version 1: what it no longer ships gone, one entry"

rm "$installed/settings.ini"
status=$(run_uninstaller /VERYSILENT)
[ "$status" = 0 ] || { cat "$work/uninstall.out"; fail "uninstalling: status $status"; }
wait_destination_gone $((start_ms / 1000 + 20)) || { ls -laR "$installed"; fail "the destination stayed"; }
[ -z "$(uninstall_keys "$title")" ] || fail "the uninstall entry stayed"
[ -z "$(find_shortcuts "$title")" ] || fail "the shortcut stayed"
echo "uninstalled after the update: nothing left"
echo "PASS"
