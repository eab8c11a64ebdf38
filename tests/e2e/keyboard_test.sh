#!/usr/bin/env bash
# The window by keyboard alone, with keys typed as a user types them
# (SendInput): Tab visits every control once, the painted Install and Close
# buttons and the publisher link included, and comes round; Shift+Tab goes
# back. Esc, and Enter or Space on Close, ask the close question; Alt+F4 as
# well. Tab to Install and Enter installs, once: Enter and Esc during the run
# neither start it again nor skip its question. After the install Esc closes
# without a question.
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/install_lib.sh"

publisher=${ZIPSETUP_PUBLISHER:?the publisher, set by the test registration}
link="by $publisher®"
title="E2E Keys $$"
mkdir -p "$work/setup" "$work/content/data"
cp "$setup_exe" "$work/setup/Setup.exe"
printf 'Title=%s\r\nVersion=1.0\r\nWin32=app.exe\r\nWin64=app.exe\r\n' "$title" \
  >"$work/content/Info.txt"
printf 'not really a program\r\n' >"$work/content/app.exe"
# Enough small files, and one large one that no core decodes in less than a
# second or two, that the run lasts while keys are pressed during it.
for i in $(seq 2000); do echo "file $i" >"$work/content/data/f$i.txt"; done
head -c 300000000 /dev/urandom >"$work/content/large.bin"
(cd "$work/content" && zip -q -r -P "$password" "$work/setup/Setup.dat" Info.txt app.exe data &&
  zip -q -0 -P "$password" "$work/setup/Setup.dat" large.bin) ||
  fail "cannot make the package with zip"

# The destination exists, so "Clean install" is shown and Tab visits it too.
dest="$work/dest/$title"
mkdir -p "$dest"
dest_win=$(windows_path "$work/dest")\\$title
trap 'remove_install_traces "$title"; cleanup' EXIT

start_setup "$work/setup/Setup.exe" "$dest_win"
shortcut="Create a desktop shortcut" launch="Launch $title after install"
portable="Install $title as portable"
# Install has the focus first (Enter installs), and Tab comes round to it.
drive wait-window ZipSetupForm 30000 sleep 300 expect-focus "Install" 5000 \
      key tab expect-focus "Close" 3000 \
      key tab expect-focus "$link" 3000 \
      key tab expect-focus "Browse ..." 3000 \
      key tab expect-focus "$shortcut" 3000 \
      key tab expect-focus "$launch" 3000 \
      key tab expect-focus "$dest_win" 3000 \
      key tab expect-focus "$portable" 3000 \
      key tab expect-focus "Clean install" 3000 \
      key tab expect-focus "Install" 3000 \
  || fail "Tab through every control"
visited=$(grep -c '^focus ' "$work/driver.out")
[ "$visited" = 10 ] || fail "Tab visited $visited places, expected 9 controls and the first again"
drive_window key tab key tab key tab expect-focus "Browse ..." 3000 || fail "Tab to Browse"
drive_window key shift+tab expect-focus "$link" 3000 key shift+tab expect-focus "Close" 3000 \
      key shift+tab expect-focus "Install" 3000 || fail "Shift+Tab back"
# The painted focus cue: a dotted frame round "Install".
screenshot keyboard_focus_on_install
drive_window key shift+tab expect-focus "Clean install" 3000 || fail "Shift+Tab to the check box"

# The close question, from Esc, Enter and Space on Close, and Alt+F4 there.
drive_window key escape expect-message "Exit Setup?" 10000 answer No no-message 500 \
  || fail "Esc"
drive_window key tab key tab expect-focus "Close" 3000 key enter \
      expect-message "Exit Setup?" 10000 answer No no-message 500 || fail "Enter on Close"
drive_window expect-focus "Close" 3000 key space expect-message "Exit Setup?" 10000 answer No \
      no-message 500 || fail "Space on Close"
drive_window key alt+f4 expect-message "Exit Setup?" 10000 answer No no-message 500 \
  || fail "Alt+F4"
[ -s "$work/status" ] && fail "the setup ended after No"

# Untick "Launch" with Space, then Tab round to Install and press Enter.
drive_window key tab key tab key tab key tab expect-focus "$launch" 3000 key space \
      expect-checked "$launch" 0 || fail "Space on a check box"
drive_window key tab key tab key tab key tab expect-focus "Install" 3000 key enter \
      expect-focus "Installing . . ." 5000 || fail "Enter on Install"
# During the run: Enter starts nothing; Esc asks, and No lets the run go on.
drive_window key enter no-message 800 key escape expect-message "Exit Setup?" 10000 answer No \
  || fail "keys during the run"
wait_installed || fail "no check mark after the install"
drive_window expect-focus "Successfully Installed" 5000 key enter no-message 1000 \
  || fail "the finished state, read from the focused button"
files=$(find "$dest/data" -type f | wc -l)
echo "installed files: $files"
[ "$files" = 2000 ] || fail "$files of 2000 files installed"
[ "$(uninstall_keys "$title" | grep -c .)" = 1 ] || fail "expected one uninstall entry"
drive_window key escape no-message 1000 wait-exit 15000 || fail "Esc after the install"
status=$(setup_status 20)
[ "$status" = 0 ] || fail "exit status $status, expected 0"
echo "PASS"
