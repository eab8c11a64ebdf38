#!/usr/bin/env bash
# A destination prepared with links, extracted into by zipsetup.exe (the
# setup's own reader) under Wine: nothing outside the destination changes.
# Wine shows a POSIX link to a folder as a link (a reparse point), so these
# are the set-ups tested here: a folder link in the middle of an item's path
# (the item fails as unsafe) and a folder link at an item's name (left alone:
# Wine opens what such a link points to, so it cannot be replaced safely; the
# item fails). Links to files, which Wine does not show as links, are tested
# natively.
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/install_lib.sh"

mkdir -p "$work/content/data" "$work/outside/middle" "$work/outside/at-name" "$work/dest"
printf 'Title=Links\r\n' >"$work/content/Info.txt"
printf 'new program\r\n' >"$work/content/app.exe"
printf 'new data\r\n' >"$work/content/data/a.txt"
printf 'precious\r\n' >"$work/outside/middle/a.txt"
printf 'precious too\r\n' >"$work/outside/at-name/keep.txt"
(cd "$work/content" && zip -q -r -P "$password" "$work/Setup.dat" Info.txt app.exe data) ||
  fail "cannot make the package with zip"
ln -s "$work/outside/middle" "$work/dest/data" || fail "cannot make a link here"
ln -s "$work/outside/at-name" "$work/dest/app.exe"
outside() { tree_state "$work/outside"; }
before=$(outside)

"$wine_run" "$zipsetup_exe" extract --password "$password" "$(windows_path "$work/Setup.dat")" \
  "$(windows_path "$work/dest")" >"$work/out" 2>"$work/err"
status=$?
sed 's/^/  zipsetup: /' "$work/err"
[ "$status" = 1 ] || fail "exit status $status, expected 1 (items refused)"
grep -q "^failed	data/a.txt	unsafe path" "$work/err" || fail "no unsafe-path line for data/a.txt"
diff <(echo "$before") <(outside) || fail "something outside the destination changed"
[ "$(cat "$work/dest/Info.txt" 2>/dev/null)" ] || fail "the items without a link were not extracted"
echo "PASS"
