#!/usr/bin/env bash
# Leaving during an update: the destination holds an earlier version with the
# user's own files. Closing during the extraction and answering Yes to both
# questions undoes exactly this run: the earlier version and the user's files
# are there as before, byte for byte. Then a logoff during a second run: the
# window refuses the end of the session while it installs, and when the
# session ends anyway the run is undone as well.
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/install_lib.sh"

title="E2E Update $$"
mkdir -p "$work/setup" "$work/content/data"
cp "$setup_exe" "$work/setup/Setup.exe"
printf 'Title=%s\r\nVersion=2.0\r\nWin32=app.exe\r\nWin64=app.exe\r\n' "$title" \
  >"$work/content/Info.txt"
printf 'new program\r\n' >"$work/content/app.exe"
# Many small files: the extraction takes long enough to be interrupted.
for i in $(seq 4000); do echo "new file $i" >"$work/content/data/f$i.txt"; done
(cd "$work/content" && zip -q -r -P "$password" "$work/setup/Setup.dat" Info.txt app.exe data) ||
  fail "cannot make the package with zip"

# The earlier version, and what the user added to it.
dest="$work/installed/$title"
mkdir -p "$dest/data"
printf 'old program\r\n' >"$dest/app.exe"
for i in $(seq 10); do echo "old file $i" >"$dest/data/f$i.txt"; done
printf 'the user settings\r\n' >"$dest/data/settings.ini"
printf 'old script\r\n' >"$dest/uninstall.bat"
state() { tree_state "$dest"; }
before=$(state)
dest_win=$(windows_path "$dest")
[ -n "$dest_win" ] || fail "no Windows path for $dest"

start_setup "$work/setup/Setup.exe" "$dest_win"
drive_window click-control Install click-control Close \
      expect-message "Exit Setup?" 10000 answer Yes \
      expect-message 'Setup is incomplete,\rDo you want to remove the destination folder?' 10000 \
  || fail "leaving during the extraction"
replaced=$(grep -l "new file" "$dest"/data/f*.txt 2>/dev/null | wc -l)
echo "files of the new version before the stop: $replaced"
drive answer Yes || fail "answering the removal question"
status=$(setup_status 30)
[ "$status" = 0 ] || fail "exit status $status, expected 0"
diff <(echo "$before") <(state) || fail "the earlier version is not as it was"
echo "after leaving: the earlier version is intact"

start_setup "$work/setup/Setup.exe" "$dest_win"
drive_window click-control Install sleep 300 query-end-session refused end-session ||
  fail "the end of the session during the install"
drive_window terminate >/dev/null 2>&1
setup_status 30 >/dev/null
diff <(echo "$before") <(state) || fail "the earlier version is not as it was after the logoff"
echo "after the logoff: the earlier version is intact"
echo "PASS"
