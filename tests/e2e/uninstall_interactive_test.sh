#!/usr/bin/env bash
# The kit's own uninstaller, started as the list of installed programs starts
# it. Answered No, it removes nothing and ends with 3; answered Yes, it says
# "<title> was removed." and the destination, the shortcut and the uninstall
# entry are gone.
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/install_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/uninstall_lib.sh"

title="E2E Ask $$"
trap 'remove_uninstall_traces; cleanup' EXIT

install_package
echo "installed in $installed"
state=$(install_state)
question="Remove $title and all of its components?"

start_uninstaller
drive_uninstaller expect-message "$question" "$start_ms" || fail "no question"
screenshot uninstall_question
drive_uninstaller answer No || fail "answering No"
status=$(uninstaller_status 20)
[ "$status" = 3 ] || fail "answered No: status $status, expected 3"
[ "$(install_state)" = "$state" ] || fail "answered No, something was removed"

start_uninstaller
drive_uninstaller expect-message "$question" "$start_ms" answer Yes \
  expect-message "$title was removed." 30000 || fail "answering Yes"
screenshot uninstall_done
drive_uninstaller answer OK || fail "closing the final message"
status=$(uninstaller_status 20)
[ "$status" = 0 ] || fail "answered Yes: status $status, expected 0"
wait_destination_gone 20 || { ls -la "$installed"; fail "the destination is still there"; }
[ -z "$(find_shortcuts "$title")" ] || fail "the shortcut is still there"
[ -z "$(uninstall_keys "$title")" ] || fail "the uninstall entry is still there"
installed=""
echo "PASS"
