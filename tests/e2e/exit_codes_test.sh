#!/usr/bin/env bash
# The exit codes a deployment tool keys on, each with its line in the log:
# a missing or damaged package (1), a command line that cannot be used (2:
# on the console when the parent has one, in a message box when it has none,
# never a window with /VERYSILENT), a refused destination (3), and an item
# that cannot be installed (6: its line on the console as well, and nothing
# on a console the parent does not have). /HELP prints the switches. Under
# Wine every process is an administrator with room to spare, so "not enough
# free space" (4) and "administrator rights needed" (5) are shown natively.
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/install_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/unattended_lib.sh"

title="E2E Codes $$"
mkdir -p "$work/good" "$work/damaged" "$work/alone" "$work/content/data" "$work/parent" \
  "$work/outside"
printf 'Title=%s\r\nVersion=1.0\r\nWin32=app.exe\r\nWin64=app.exe\r\n' "$title" \
  >"$work/content/Info.txt"
printf 'program\r\n' >"$work/content/app.exe"
printf 'data\r\n' >"$work/content/data/a.txt"
(cd "$work/content" && zip -q -r -P "$password" "$work/good/Setup.dat" Info.txt app.exe data) ||
  fail "cannot make the package with zip"
for folder in good damaged alone; do cp "$setup_exe" "$work/$folder/Setup.exe"; done
printf 'not a zip archive\r\n' >"$work/damaged/Setup.dat"
log_win="$(windows_path "$work")\\codes.log"
log="$work/codes.log"

trap 'remove_install_traces "$title"; cleanup' EXIT

# Runs the setup in folder $1 with the command line $2 (and the launcher's
# option $3), expects exit status $4, no window, and the log's last lines to
# hold $5 and the exit code line.
expect_code() {
  local folder=$1 line=$2 mode=$3 want=$4 log_line=$5 status
  rm -f "$log"
  launch_setup "$work/$folder/Setup.exe" "$line /LOG=\"$log_win\"" $mode
  status=$?
  echo "$line -> $status"
  [ "$status" = "$want" ] || { cat "$work/launch.err" "$log"; fail "$line: exit status $status, expected $want"; }
  [ -z "$(windows_shown)" ] || fail "$line: a window showed: $(windows_shown)"
  expect_line "$log" "$log_line"
  expect_line "$log" "Exit code $want: "
}

# 1: the package is missing or damaged.
expect_code alone "/VERYSILENT" "" 1 "No package: no \"Setup.dat\" beside"
expect_code damaged "/VERYSILENT" "" 1 "The package is damaged: "
expect_line "$work/console" "Setup: the package is missing or damaged (exit code 1)"
expect_code damaged "/SILENT" "" 1 "The package is damaged: "

# 2: usage errors, said on the parent's console.
expect_code good "/VERYSILENT /QUIET" "" 2 "Usage error: unknown switch \"/QUIET\""
expect_line "$work/console" "Setup: unknown switch \"/QUIET\""
expect_line "$work/console" "/VERYSILENT"
expect_code good "/VERYSILENT /DIR" "" 2 "Usage error: \"/DIR\" needs a value"
expect_code good "/SILENT -silent" "" 2 "Usage error: \"-silent\" is given twice"
expect_code good "/SILENT /VERYSILENT" "" 2 "Usage error: \"/SILENT\" and \"/VERYSILENT\" exclude"
# With no console: a message box, unless no window was wanted.
expect_code good "/VERYSILENT /BOGUS" no-console 2 "Usage error: unknown switch \"/BOGUS\""
[ -s "$work/console" ] && fail "output without a console: $(cat "$work/console")"
# /S wants no window either: no message box that would block the tool.
expect_code good "/S /BOGUS" no-console 2 "Usage error: unknown switch \"/BOGUS\""
start_launched_setup "$work/good/Setup.exe" "/BOGUS" no-console
drive expect-message 'Setup: unknown switch "/BOGUS"' "$start_ms" answer OK ||
  fail "no message box for a wrong command line without a console"
status=$(setup_status 20)
[ "$status" = 2 ] || fail "exit status $status after the message box, expected 2"

# /HELP on the console, exit 0.
launch_setup "$work/good/Setup.exe" "/?"
status=$?
[ "$status" = 0 ] || fail "/?: exit status $status, expected 0"
expect_line "$work/console" "/NOPLUGINLINKS"
expect_line "$work/console" "Exit codes: 0 installed"
[ -z "$(windows_shown)" ] || fail "/? showed a window with a console there"

# 3: the destination is refused, as the window would: no drive, or a file in
# the way of its folder.
printf 'in the way\r\n' >"$work/parent/$title"
expect_code good "/VERYSILENT /DIR=NoDrive" "" 3 "Destination: NoDrive\\$title"
expect_line "$log" "The destination folder is not valid or cannot be made"
expect_code good "/VERYSILENT /DIR=\"$(windows_path "$work/parent")\"" "" 3 \
  "The destination folder is not valid or cannot be made"
[ -f "$work/parent/$title" ] || fail "the file in the way was replaced"
[ -n "$(uninstall_keys "$title")" ] && fail "a refused install wrote an uninstall entry"

# 1: items fail (a folder link where the package has a folder: the folder
# and the file in it), so the whole run is undone; their lines on the
# console, then the summary.
mkdir -p "$work/dest/$title"
ln -s "$work/outside" "$work/dest/$title/data" || fail "cannot make a link here"
dest_win="$(windows_path "$work/dest")\\$title"
expect_code good "/VERYSILENT /DIR=\"$dest_win\"" "" 1 "Failed: data/a.txt: unsafe path"
sed 's/^/  console: /' "$work/console"
{
  grep -o 'Failed: .*' "$log" | tr -d '\r'
  echo "Setup: the package is missing or damaged (exit code 1)"
} >"$work/console.expected"
tr -d '\r' <"$work/console" | diff "$work/console.expected" - ||
  fail "the console holds other lines than the failed items' and the summary"
[ -e "$work/dest/$title/app.exe" ] && fail "the other items stayed installed"
expect_line "$log" "The install was undone: nothing was changed (the package is damaged)"
[ -z "$(ls "$work/outside")" ] || fail "something was written through the link"
remove_install_traces "$title"
# The same without a console: the log only.
expect_code good "/VERYSILENT /DIR=\"$dest_win\"" no-console 1 "Failed: data/a.txt: unsafe path"
[ -s "$work/console" ] && fail "output without a console: $(cat "$work/console")"
echo "PASS"
