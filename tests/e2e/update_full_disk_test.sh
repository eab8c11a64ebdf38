#!/usr/bin/env bash
# An update that fills its drive, with the shipped setup run as a deployment
# runs it (/VERYSILENT): version 1 lies on a small drive of its own (a Linux
# tmpfs that Wine sees as any folder), the user has a file there. Version 2
# passes the free-space check; once it has begun (its journal is in the
# destination), another program takes every free byte of the drive. The
# write that then fails undoes the whole run: exit code 4, the reason in the
# log, version 1 and the user's file byte for byte, no copy or journal of
# ours left, one entry. With the room given back, version 2 installs.
# Mounting the small drive takes root: without it the case is skipped.
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/install_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/unattended_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/uninstall_lib.sh"

title="E2E Full Disk $$"
drive_dir="$work/small drive"
mkdir -p "$drive_dir"
if ! mount -t tmpfs -o size=96m zipsetup-e2e "$drive_dir" 2>"$work/mount.err"; then
  echo "SKIP: cannot mount a small drive here: $(cat "$work/mount.err")"
  exit 77
fi
trap 'remove_uninstall_traces; umount "$drive_dir"; cleanup' EXIT

# The setup of version $2 in $work/$1; the rest of the arguments are
# "NAME:BYTES" files of random content to ship beside the program.
make_setup() {
  local name=$1 version=$2 content="$work/$1/content" entry
  shift 2
  mkdir -p "$content/bin" "$content/data"
  printf 'Title=%s\r\nVersion=%s\r\nWin32=bin\\app.exe\r\nWin64=bin\\app.exe\r\n' \
    "$title" "$version" >"$content/Info.txt"
  printf 'program %s\r\n' "$version" >"$content/bin/app.exe"
  cp "$(dirname "$setup_exe")/uninstall.exe" "$content/uninstall.exe"
  printf 'data of %s\r\n' "$version" >"$content/data/a.txt"
  for entry in "$@"; do
    head -c "${entry#*:}" /dev/urandom >"$content/${entry%%:*}"
  done
  cp "$setup_exe" "$work/$name/Setup.exe"
  (cd "$content" && zip -q -r -0 -P "$password" "$work/$name/Setup.dat" .) ||
    fail "cannot make the package of $name with zip"
}
make_setup v1 1.0 data/small.bin:100000
# Large enough that its writing outlasts the moment the drive fills.
make_setup v2 2.0 data/small.bin:100000 data/large.bin:50000000

destination="$(windows_path "$drive_dir")\\$title"
installed="$drive_dir/$title"
log_win="$(windows_path "$work")\\setup.log"
run() {
  rm -f "$work/setup.log"
  launch_setup "$work/$1/Setup.exe" "/VERYSILENT /DIR=\"$destination\" /LOG=\"$log_win\""
}
state() { tree_state "$installed"; }

run v1
status=$?
[ "$status" = 0 ] || { cat "$work/setup.log"; fail "installing version 1: exit code $status"; }
entry=$(uninstall_keys "$title")
[ "$(echo "$entry" | wc -l)" = 1 ] && [ -n "$entry" ] || fail "version 1's entries: $entry"
printf 'the user settings\r\n' >"$installed/settings.ini"
before=$(state)

# Version 2 starts with room to spare; as soon as its journal shows that it
# has begun, a file takes all that is left.
(run v2; echo $? >"$work/v2.status") &
v2_pid=$!
for _ in $(seq 3000); do
  [ -e "$installed/.zipsetup-journal" ] && break
  [ -s "$work/v2.status" ] && break
  sleep 0.01
done
[ -e "$installed/.zipsetup-journal" ] || fail "version 2 never began (status $(cat "$work/v2.status" 2>/dev/null))"
# Written until the drive is full, whatever the setup takes meanwhile.
cat /dev/zero >"$drive_dir/filler" 2>/dev/null
wait "$v2_pid"
status=$(cat "$work/v2.status")
tr -d '\r' <"$work/setup.log" | sed 's/^/  log: /'
[ "$status" = 4 ] || fail "an update that fills the drive: exit code $status, expected 4"
expect_line "$work/setup.log" "full"
rm -f "$drive_dir/filler"
diff <(echo "$before") <(state) || fail "the update that filled the drive changed the destination"
[ "$(uninstall_keys "$title")" = "$entry" ] || fail "the entries after the full drive: $(uninstall_keys "$title")"
echo "a drive that fills up: undone, version 1 and the user's file as they were"

run v2
status=$?
[ "$status" = 0 ] || { cat "$work/setup.log"; fail "version 2 with room: exit code $status"; }
cmp -s "$installed/data/large.bin" "$work/v2/content/data/large.bin" || fail "version 2 is not installed"
[ "$(cat "$installed/settings.ini")" = $'the user settings\r' ] || fail "the user's file changed"
leftovers=$(cd "$installed" && find . -name '*.~zs*' -o -name '.zipsetup-journal*')
[ -z "$leftovers" ] || fail "left behind: $leftovers"
[ "$(uninstall_keys "$title")" = "$entry" ] || fail "one folder, one entry: $(uninstall_keys "$title")"
echo "version 2 with room: installed, one entry"
echo "PASS"
