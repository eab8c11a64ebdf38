#!/usr/bin/env bash
# The setup window with a package beside it: it shows, it is drawn in the
# administrator's colours (Wine runs every process as an administrator), it
# can be dragged, and closing it asks first: No keeps it, Yes ends it with 0.
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"

mkdir -p "$work/setup" "$work/content/bin"
cp "$setup_exe" "$work/setup/Setup.exe"
printf 'Title=Demo App\r\nVersion=1.2.3\r\nWin32=bin\\app.exe\r\nWin64=bin\\app.exe\r\n' \
  >"$work/content/Info.txt"
printf 'not really a program\r\n' >"$work/content/bin/app.exe"
(cd "$work/content" && zip -q -r -P "$password" "$work/setup/Setup.dat" Info.txt bin) ||
  fail "cannot make the package with zip"

# The first argument becomes the destination shown.
start_setup "$work/setup/Setup.exe" 'D:\E2E Place\Jürgen'
drive wait-window ZipSetupForm "$start_ms" \
      check-text "Create a desktop shortcut" check-text "Browse ..." \
      check-text "D:\E2E Place\Jürgen" \
      sleep 500 \
      expect-pixel 500 0 FF0000 expect-pixel 721 300 FF0000 expect-pixel 300 511 FF0000 \
      expect-pixel 400 440 FF0000 expect-pixel 560 460 FF0000 \
      expect-pixel 700 440 C0C0C0 expect-pixel 600 460 C0C0C0 \
      expect-pixel 600 436 FFFFFF expect-pixel 181 256 FF5300 expect-pixel 261 256 FF8040 \
  || fail "the window's looks"
screenshot setup_window

# Dragging by the title moves the window by the pointer's way, with either
# button. The grip is the painted background (here beside the title's text):
# a place, not a control, so a point.
drive_window drag 400 40 -37 25 || fail "dragging the window"
drive_window drag 400 40 30 -20 right || fail "dragging the window with the right button"

# Hover: with the pointer on "Close" its underline adds white pixels to its box;
# away from it the label is plain again. Each state is polled for, up to 3 s.
# The arguments are the driver's step that puts the pointer: on the control,
# or at a point well away from it.
white_in_close() {
  drive_window "$@" sleep 100 count-pixels 640 444 60 30 FFFFFF >/dev/null ||
    fail "counting pixels"
  grep -o 'count [0-9]*' "$work/driver.out" | cut -d' ' -f2
}
plain=$(white_in_close move 400 200)
for _ in $(seq 15); do
  hovered=$(white_in_close move-control Close)
  [ "$hovered" -gt $((plain + 20)) ] && break
done
for _ in $(seq 15); do
  again=$(white_in_close move 400 200)
  [ "$again" = "$plain" ] && break
done
echo "white pixels in the Close box: plain $plain, hovered $hovered, after $again"
[ "$hovered" -gt $((plain + 20)) ] || fail "hovering does not underline Close"
[ "$again" = "$plain" ] || fail "leaving Close does not end its underline"

# The keyboard: from Install (the first focus) Tab goes by Close, the link
# and Browse to the first check box, Space unticks it; Alt+F4 asks to close
# like the Close button.
drive_window expect-checked "Create a desktop shortcut" 1 expect-focus "Install" 3000 \
      key tab key tab key tab key tab expect-focus "Create a desktop shortcut" 3000 key space \
      expect-checked "Create a desktop shortcut" 0 || fail "Tab and Space"
drive_window key alt+f4 expect-message "Exit Setup?" 10000 answer No no-message 500 \
  || fail "Alt+F4"

# Browse opens the folder dialog; cancelling it leaves the window as it was.
drive_window click-control "Browse ..." expect-dialog "Select Parent Folder" 15000 answer Cancel \
      no-message 500 || fail "the folder dialog"

# Close before installing: one question; No keeps the window.
drive_window click-control Close expect-message "Setup is not complete." 10000 answer No \
      no-message 800 window-pos || fail "closing, answered No"
[ -s "$work/status" ] && fail "the setup ended after No"

drive_window click-control Close expect-message "Exit Setup?" 10000 answer Yes wait-exit 15000 \
  || fail "closing, answered Yes"
status=$(setup_status 20)
[ "$status" = 0 ] || fail "exit status $status, expected 0"
echo "PASS"
