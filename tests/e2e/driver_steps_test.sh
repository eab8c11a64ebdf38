#!/usr/bin/env bash
# The driver reads its whole command line before the first step runs: a
# misspelt step or a malformed argument fails at once, with a message naming
# it, instead of after the steps before it have waited or clicked. Each case
# below starts with a step that would wait minutes for a window that never
# shows.
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"

waiting=(wait-window "No Such Window $$" 200000)

# Runs the driver with the steps after $1 and fails unless it ends soon with
# exit status 1 and a message that holds $1.
expect_refused() {
  local want=$1 started=$SECONDS rc
  shift
  "$wine_run" "$driver_exe" "$@" >"$work/driver.out" 2>&1
  rc=$?
  sed 's/^/  driver: /' "$work/driver.out"
  [ "$rc" = 1 ] || fail "exit status $rc, expected 1, for: $*"
  [ $((SECONDS - started)) -lt 100 ] || fail "the steps ran before the command line was read: $*"
  grep -qF -- "$want" "$work/driver.out" || fail "no \"$want\" for: $*"
}

expect_refused 'unknown step "clik"' "${waiting[@]}" clik 10 10
expect_refused 'missing Y of click' "${waiting[@]}" click 10
expect_refused 'click: not a number: "1O"' "${waiting[@]}" click 1O 10
expect_refused 'drag: not a number: "right"' "${waiting[@]}" drag 10 10 right 5
expect_refused 'expect-pixel: "FF000" is no RRGGBB colour' "${waiting[@]}" expect-pixel 1 1 FF000
expect_refused 'count-rows: "-12345" is no RRGGBB colour' "${waiting[@]}" \
  count-rows 0 0 9 9 -12345
expect_refused 'expect-checked: "yes" is not one of 0|1' "${waiting[@]}" expect-checked Box yes
expect_refused 'query-end-session: "maybe" is not one of allowed|refused' "${waiting[@]}" \
  query-end-session maybe
expect_refused 'missing MS of sleep' "${waiting[@]}" click 10 10 right sleep
expect_refused 'missing TEXT of click-control' "${waiting[@]}" click-control

# Well-formed lines get as far as their first step: "right" is read as the
# click's button, not as a step, and the click finds no window to click in.
expect_refused 'no setup window' click 10 10 right sleep 1
expect_refused 'no setup window' click-control Install right
echo "PASS"
