#!/usr/bin/env bash
# Leaving during the extraction: Close asks first; Yes stops the extraction
# and asks whether to remove the destination; Yes empties it, waits about
# 2.6 s while the window keeps handling events, removes the folder, and the
# program ends with exit status 0.
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"

title="E2E Abort $$"
mkdir -p "$work/setup" "$work/content/data"
cp "$setup_exe" "$work/setup/Setup.exe"
printf 'Title=%s\r\nVersion=1.0\r\nWin32=app.exe\r\nWin64=app.exe\r\n' "$title" \
  >"$work/content/Info.txt"
# Many small files: the extraction takes long enough to be interrupted.
for i in $(seq 4000); do echo "file $i" >"$work/content/data/f$i.txt"; done
(cd "$work/content" && zip -q -r -P "$password" "$work/setup/Setup.dat" Info.txt data) ||
  fail "cannot make the package with zip"

installed=""
trap '[ -n "$installed" ] && rm -rf "$installed"; cleanup' EXIT

start_setup "$work/setup/Setup.exe"
drive_window click-control Install click-control Close \
      expect-message "Exit Setup?" 10000 answer Yes \
      expect-message 'Setup is incomplete,\rDo you want to remove the destination folder?' 10000 \
  || fail "leaving during the extraction"
installed=$(find "$WINEPREFIX/drive_c/users" -type d -name "$title" | head -1)
[ -n "$installed" ] || fail "no destination folder was made"
partial=$(find "$installed" -type f | wc -l)
echo "extracted before the stop: $partial of 4000 files"
[ "$partial" -lt 4000 ] || fail "the extraction did not stop"
start=$(date +%s%N)
drive answer Yes || fail "answering the removal question"
status=$(setup_status 30)
elapsed_ms=$((($(date +%s%N) - start) / 1000000))
echo "exit status $status after ${elapsed_ms} ms"
[ "$status" = 0 ] || fail "exit status $status, expected 0"
[ "$elapsed_ms" -ge 2500 ] || fail "no pause before removing the folder"
[ -e "$installed" ] && fail "the destination folder is still there"
echo "PASS"
