#!/usr/bin/env bash
# An update killed in the middle, with the shipped setup: version 1 is
# installed (/VERYSILENT) and the user adds a file; version 2 is started in
# the window and its process is killed at fixed points of its progress (the
# item being extracted). Then
# - after the first kill, the setup run again (/VERYSILENT) rolls the killed
#   run back and installs version 2, complete;
# - after the second kill (of the update from version 2 to 3), the
#   uninstaller rolls it back and removes the version that was installed
#   (the uninstaller it runs from is the killed run's file): only the user's
#   file stays.
# Each time, no copy of ours and no journal is left, and the user's file is
# intact.
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/install_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/unattended_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/uninstall_lib.sh"

title="E2E Killed $$"
trap 'remove_uninstall_traces; cleanup' EXIT

# The setup of version $2 in $work/$1 with $3 data files, listed in order so
# that the progress says how far the run is.
make_setup() {
  local name=$1 version=$2 count=$3 content="$work/$1/content" i
  mkdir -p "$content/data"
  printf 'Title=%s\r\nVersion=%s\r\nWin32=app.exe\r\nWin64=app.exe\r\n' "$title" "$version" \
    >"$content/Info.txt"
  printf 'program %s\r\n' "$version" >"$content/app.exe"
  cp "$(dirname "$setup_exe")/uninstall.exe" "$content/uninstall.exe"
  for i in $(seq -f '%04g' "$count"); do echo "file $i of $version" >"$content/data/a$i.txt"; done
  cp "$setup_exe" "$work/$name/Setup.exe"
  (cd "$content" && { printf '%s\n' Info.txt app.exe uninstall.exe data; ls data/* | sort; } |
    zip -q -P "$password" -@ "$work/$name/Setup.dat") || fail "cannot make the package of $name"
}
make_setup v1 1.0 20
make_setup v2 2.0 3000
make_setup v3 3.0 3000

log_win="$(windows_path "$work")\\setup.log"
launch_setup "$work/v1/Setup.exe" "/VERYSILENT /LOG=\"$log_win\""
status=$?
[ "$status" = 0 ] || { cat "$work/setup.log"; fail "installing version 1: exit code $status"; }
destination="$(user_profile)\\AppData\\Local\\Programs\\$title"
installed=$(readlink -f "$(unix_path "$destination")")
[ -f "$installed/data/a0020.txt" ] || fail "version 1 is not in $installed"
printf 'the user settings\r\n' >"$installed/settings.ini"

files() { tree_state "$installed"; }
# What a complete install of the package of $1 leaves, with the user's file.
expected() {
  local dir
  dir=$(mktemp -d "$work/expected-XXXXXX")
  cp -r "$work/$1/content/." "$dir/"
  rm "$dir/Info.txt"
  cp "$installed/uninstall.bat" "$dir/uninstall.bat"
  printf 'the user settings\r\n' >"$dir/settings.ini"
  tree_state "$dir"
  rm -rf "$dir"
}

# Starts the setup of $1 in the window and kills it once it extracts an
# item whose name starts with $2. The journal must be there.
kill_during() {
  start_setup "$work/$1/Setup.exe" "$destination"
  drive_window click-control Install wait-text-start "Extracting $2" 60000 terminate ||
    fail "killing the run of $1 at $2"
  setup_status 30 >/dev/null
  [ -f "$installed/.zipsetup-journal" ] || fail "no journal after the kill at $2"
  echo "killed the run of $1 at \"$2\""
}

kill_during v2 data/a1
launch_setup "$work/v2/Setup.exe" "/VERYSILENT /LOG=\"$log_win\""
status=$?
tr -d '\r' <"$work/setup.log" | grep -F "earlier run" | sed 's/^/  log: /'
[ "$status" = 0 ] || { cat "$work/setup.log"; fail "the run after the kill: exit code $status"; }
expect_line "$work/setup.log" "An earlier run was interrupted; it was rolled back"
diff <(expected v2) <(files) || fail "after the rerun, version 2 is not there complete"
echo "the rerun rolled the killed run back and installed version 2"

# Version 2 installed; an update to version 3 killed later on, then the
# uninstaller.
kill_during v3 data/a2
entry_before=$(uninstall_keys "$title")
uninstall_log_win="$(windows_path "$work")\\uninstall.log"
status=$(run_uninstaller /VERYSILENT "/LOG=$uninstall_log_win")
[ "$status" = 0 ] || { cat "$work/uninstall.out"; fail "uninstalling after the kill: status $status"; }
for _ in $(seq 100); do
  [ "$(cd "$installed" && find . | sort | tr '\n' ' ')" = ". ./settings.ini " ] && break
  sleep 0.2
done
[ "$(cd "$installed" && find . | sort | tr '\n' ' ')" = ". ./settings.ini " ] ||
  { ls -laR "$installed"; fail "the uninstaller left more than the user's file"; }
tr -d '\r' <"$work/uninstall.log" | grep -F "earlier run" | sed 's/^/  log: /'
[ "$(cat "$installed/settings.ini")" = $'the user settings\r' ] || fail "the user's file changed"
[ -n "$entry_before" ] && [ -z "$(uninstall_keys "$title")" ] || fail "the uninstall entry stayed"
echo "the uninstaller rolled the killed run back and removed the application"
echo "PASS"
