#!/usr/bin/env bash
# A self-contained setup signed after it was built, as a publisher signs it
# with osslsigncode: the signature lands after the package and is named in
# the program's header. Signed with a throwaway certificate made here (and
# enough extra certificates that the signature outgrows the reach of a ZIP
# end record search from the file's end), the setup is still checked by
# `zipsetup verify` and installs with /VERYSILENT like the unsigned one,
# leaving no temporary package file behind.
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/install_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/unattended_lib.sh"

command -v osslsigncode >/dev/null || fail "osslsigncode is missing (scripts/deps installs it)"
title="E2E Signed $$"
mkdir -p "$work/content/bin" "$work/out" "$work/keys"
printf 'Title=%s\r\nVersion=4.2\r\nWin32=bin\\app.exe\r\nWin64=bin\\app.exe\r\n' "$title" \
  >"$work/content/Info.txt"
head -c 300000 /dev/urandom >"$work/content/bin/app.exe"
"$wine_run" "$zipsetup_exe" build --stub "$setup_exe" "$work/content" \
  -o "$work/out/Unsigned.exe" >"$work/build.out" 2>&1 ||
  { cat "$work/build.out"; fail "zipsetup build --stub"; }

# The throwaway signer, and extra certificates that travel in the signature.
keys=$work/keys
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$keys/key.pem" -out "$keys/cert.pem" \
  -days 2 -subj "/CN=ZipSetup test signer" 2>/dev/null || fail "cannot make a certificate"
for i in $(seq 100); do
  openssl req -x509 -key "$keys/key.pem" -days 2 -subj "/CN=ZipSetup extra certificate $i" \
    2>/dev/null >>"$keys/extra.pem" || fail "cannot make extra certificate $i"
done
osslsigncode sign -certs "$keys/cert.pem" -key "$keys/key.pem" -ac "$keys/extra.pem" \
  -n "$title" -in "$work/out/Unsigned.exe" -out "$work/out/Signed.exe" >"$work/sign.out" 2>&1 ||
  { cat "$work/sign.out"; fail "osslsigncode sign"; }

# Where the signature is: the attribute certificate table, data directory 4
# of the optional header (its place depends on the program's width).
signed="$work/out/Signed.exe"
pe=$(od -An -tu4 -j60 -N4 "$signed" | tr -d ' ')
case $(pe_bits "$signed") in
  64) entry=$((pe + 24 + 112 + 32)) ;;
  32) entry=$((pe + 24 + 96 + 32)) ;;
esac
read -r table table_size < <(od -An -tu4 -j"$entry" -N8 "$signed")
unsigned_size=$(stat -c %s "$work/out/Unsigned.exe")
echo "signature: $table_size bytes at $table, after the $unsigned_size bytes of the setup"
[ $((table + table_size)) = "$(stat -c %s "$signed")" ] || fail "the signature does not end the file"
[ "$table" -ge "$unsigned_size" ] || fail "the signature does not follow the package"
[ "$table_size" -gt 65557 ] || fail "the signature is within reach of an end record search"

"$wine_run" "$zipsetup_exe" verify "$signed" >"$work/verify.out" 2>&1 ||
  { cat "$work/verify.out"; fail "zipsetup verify of the signed setup"; }
"$wine_run" "$zipsetup_exe" list "$signed" >"$work/list.out" 2>&1 ||
  { cat "$work/list.out"; fail "zipsetup list of the signed setup"; }
grep -q 'bin/app.exe' "$work/list.out" || fail "the listing lacks bin/app.exe"

trap 'remove_install_traces "$title"; cleanup' EXIT
before=$(temp_packages)
launch_setup "$signed" "/VERYSILENT /DIR=\"$(windows_path "$work/dest")\""
status=$?
[ "$status" = 0 ] || { cat "$work/launch.err"; fail "the signed setup: exit status $status"; }
cmp -s "$work/dest/$title/bin/app.exe" "$work/content/bin/app.exe" ||
  fail "bin/app.exe differs after the signed setup's install"
[ "$(temp_packages)" = "$before" ] || fail "temporary package files left: $(temp_packages)"
echo "PASS"
