#!/usr/bin/env bash
# Setup.exe alone: "File "Setup.dat" not found!" shows, is answered, and the
# program ends with exit status 0, leaving no temporary package file behind.
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"

mkdir -p "$work/alone"
cp "$setup_exe" "$work/alone/Setup.exe"
before=$(temp_packages)

start_setup "$work/alone/Setup.exe"
drive expect-message 'File "Setup.dat" not found!\rYou might need to download the Setup file again.' "$start_ms" \
  || fail "the not-found message"
screenshot no_package
drive answer OK || fail "answering the message"
status=$(setup_status 20)
[ "$status" = 0 ] || fail "exit status $status, expected 0"
[ "$(temp_packages)" = "$before" ] || fail "temporary package files left: $(temp_packages)"
echo "PASS"
