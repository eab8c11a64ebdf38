#!/usr/bin/env bash
# The kit as a publisher gets it (made by scripts/kit):
# - the .deb, unpacked with dpkg-deb -x into a scratch folder (never installed
#   on this machine), carries bin/zipsetup, its manual page (gzip'd, with a
#   NAME section and every option the tool's help describes) and
#   share/zipsetup/ with the stubs;
#   its Depends name the C and C++ runtimes and zlib; the unpacked zipsetup
#   says the version of CMakeLists.txt, and its `build ./app -o X-Setup.exe`
#   with no path arguments writes a setup that is the shipped Setup.exe with
#   the application's name and version and carries the shipped uninstall.exe,
#   which list and verify
#   accept; started through a link from elsewhere it still finds its kit;
#   without the stub it names where it looked;
# - the Windows .zip holds zipsetup.exe, Setup.exe, uninstall.exe and the
#   README side by side, the programs 32-bit, the stubs the .deb's own;
# - the stubs' version resource says the same version;
# - under Wine (when started inside scripts/wine-env), the unpacked tool's
#   setup installs with /VERYSILENT and the installed uninstall.exe removes it.
#   Where this host cannot run 32-bit programs, STUB_FOLDER names a 64-bit
#   build's Setup.exe and uninstall.exe of the same settings, put into a copy
#   of the unpacked kit in place of the shipped ones.
#
# Usage: kit_test.sh KIT_DIR [STUB_FOLDER]
set -uo pipefail

kit=$(cd "$1" && pwd) stub_folder=${2:-}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d "$kit/test-XXXXXX")
trap '[ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

version=$(sed -n 's/^project(ZipSetup VERSION \([0-9.]*\) .*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || fail "no version in CMakeLists.txt"
deb=$kit/zipsetup_${version}_amd64.deb zip=$kit/zipsetup-${version}-win32.zip
[ -f "$deb" ] || fail "no $deb"
[ -f "$zip" ] || fail "no $zip"

echo "== the .deb"
[ "$(dpkg-deb -f "$deb" Package)" = zipsetup ] || fail "the package is not named zipsetup"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for want in 'libc6\b' 'libgcc-s1\b' 'libstdc\+\+6\b' 'zlib1g \(>= 1:1\.1\.4\)' 'libzstd1\b'; do
  grep -qP "(^|, )$want" <<<"$depends" || fail "Depends lacks $want"
done
dpkg-deb -x "$deb" "$work/deb"
(cd "$work/deb" && find . -type f | sort) >"$work/deb.files"
printf '%s\n' ./usr/bin/zipsetup ./usr/share/man/man1/zipsetup.1.gz ./usr/share/zipsetup/README.md \
  ./usr/share/zipsetup/Setup.exe ./usr/share/zipsetup/uninstall.exe |
  diff - "$work/deb.files" || fail "the .deb holds other files"
file "$work/deb/usr/bin/zipsetup" | grep -q ', stripped' || fail "zipsetup is not stripped"
tool=$work/deb/usr/bin/zipsetup shipped=$work/deb/usr/share/zipsetup

echo "== the manual page"
dpkg-deb -c "$deb" >"$work/deb.contents" || fail "dpkg-deb -c"
grep -q ' \./usr/share/man/man1/zipsetup\.1\.gz$' "$work/deb.contents" ||
  fail "dpkg-deb -c lists no zipsetup.1.gz"
gzip -dc "$work/deb/usr/share/man/man1/zipsetup.1.gz" >"$work/zipsetup.1" ||
  fail "zipsetup.1.gz does not decompress"
grep -q '^\.SH NAME$' "$work/zipsetup.1" && grep -q '^zipsetup \\- ' "$work/zipsetup.1" ||
  fail "the manual page has no NAME section naming zipsetup"
# The page writes each option's dashes as \-.
for command in build list extract verify; do
  "$tool" help "$command" >"$work/help.out" || fail "zipsetup help $command"
  for option in $(sed -n 's/^  \(-[-a-z]*\)\(, \(-[-a-z]*\)\)\?.*/\1 \3/p' "$work/help.out"); do
    grep -qF -- "${option//-/\\-}" "$work/zipsetup.1" || fail "the manual page lacks $option"
  done
done
if command -v man >/dev/null; then
  MANWIDTH=80 man -l "$work/deb/usr/share/man/man1/zipsetup.1.gz" >"$work/man.out" 2>&1
  grep -q '^NAME' "$work/man.out" || { cat "$work/man.out"; fail "man -l does not show the page"; }
fi

[ "$("$tool" --version)" = "zipsetup $version" ] ||
  fail "zipsetup --version says \"$("$tool" --version)\", CMakeLists.txt $version"

# A publisher's application.
mkdir -p "$work/publisher/app/bin"
printf 'Title=Kit Test %s\r\nVersion=1.0\r\nWin32=bin\\app.exe\r\nWin64=bin\\app.exe\r\n' $$ \
  >"$work/publisher/app/Info.txt"
head -c 50000 /dev/urandom >"$work/publisher/app/bin/app.exe"

# Builds ./app with the tool $1 in the publisher's folder into $2; fails the
# test unless it succeeds without a warning (the summary alone goes to stdout).
build_setup() {
  (cd "$work/publisher" && "$1" build ./app -o "$2") >"$work/build.out" 2>"$work/build.err" ||
    { cat "$work/build.out" "$work/build.err"; fail "$1 build ./app -o $2"; }
  [ -s "$work/build.err" ] && { cat "$work/build.err"; fail "$1 build warned"; }
  grep -q '^built ' "$work/build.out" || { cat "$work/build.out"; fail "$1 build gave no summary"; }
  grep -qx "  title: *Kit Test $$" "$work/build.out" && grep -qx '  version: *1.0' "$work/build.out" ||
    { cat "$work/build.out"; fail "$1 build's summary lacks the title or the version"; }
  return 0
}

echo "== zipsetup build ./app -o X-Setup.exe with the unpacked tool"
build_setup "$tool" X-Setup.exe
setup=$work/publisher/X-Setup.exe
# The shipped Setup.exe with the application's version text and the kit's
# publisher, read back by pefile (a module of Debian's own interpreter).
/usr/bin/python3 "$root/tests/tools/branded_setup_check.py" --built "$shipped/Setup.exe" "$setup" \
  "Kit Test $$" 1.0 || fail "the setup is not the shipped Setup.exe with the application's name"
"$tool" list "$setup" >"$work/list.out" || fail "zipsetup list"
cat "$work/list.out"
grep -qP '^f\t\d+\tuninstall.exe$' "$work/list.out" || fail "no uninstall.exe at the top level"
"$tool" verify "$setup" || fail "zipsetup verify"
"$tool" extract "$setup" "$work/extracted" >/dev/null || fail "zipsetup extract"
cmp -s "$work/extracted/uninstall.exe" "$shipped/uninstall.exe" ||
  fail "the packed uninstall.exe is not the shipped one"

# Through a link from another folder: the kit is found from where the tool
# really lies.
mkdir -p "$work/elsewhere/bin"
ln -s "$tool" "$work/elsewhere/bin/zipsetup"
build_setup "$work/elsewhere/bin/zipsetup" Linked-Setup.exe
cmp -s "$setup" "$work/publisher/Linked-Setup.exe" || fail "a build through a link differs"

# A kit without its stub says where it looked.
cp -a "$work/deb" "$work/no-stub"
rm "$work/no-stub/usr/share/zipsetup/Setup.exe"
(cd "$work/publisher" && "$work/no-stub/usr/bin/zipsetup" build ./app -o None.exe) \
  >"$work/none.out" 2>&1
status=$?
cat "$work/none.out"
[ "$status" = 2 ] || fail "a missing stub: status $status, expected 2"
for place in "$work/no-stub/usr/share/zipsetup/Setup.exe" "$work/no-stub/usr/bin/Setup.exe"; do
  grep -qF "\"$place\"" "$work/none.out" || fail "the message does not name $place"
done
[ -e "$work/publisher/None.exe" ] && fail "a missing stub left an output"

echo "== the Windows .zip"
unzip -Z1 "$zip" | sort >"$work/zip.files"
printf '%s\n' README.md Setup.exe uninstall.exe zipsetup.exe | diff - "$work/zip.files" ||
  fail "the .zip holds other files"
unzip -q "$zip" -d "$work/zip"
for exe in zipsetup.exe Setup.exe uninstall.exe; do
  kind=$(file -b "$work/zip/$exe")
  echo "$exe: $kind"
  [[ $kind == "PE32 executable"* ]] || fail "$exe is not a 32-bit Windows program"
done
for exe in Setup.exe uninstall.exe; do
  cmp -s "$work/zip/$exe" "$shipped/$exe" || fail "the .zip's $exe is not the .deb's"
done
cmp -s "$work/zip/README.md" "$root/README.md" || fail "the .zip's README.md is not the README"

echo "== the stubs' version resource"
for exe in Setup.exe uninstall.exe; do
  python3 - "$shipped/$exe" "$version" <<'EOF' || fail "$exe does not carry version $version"
import sys
data = open(sys.argv[1], "rb").read()
for key in ("FileVersion", "ProductVersion"):
    # A string of the version resource: the key, padding, the value, in UTF-16.
    at = data.find(key.encode("utf-16-le") + b"\0\0")
    value = data[at + 2 * len(key) + 2:at + 2 * len(key) + 64].lstrip(b"\0")
    if at < 0 or not value.startswith((sys.argv[2] + "\0").encode("utf-16-le")):
        sys.exit(f"{key}: {value[:32]!r}")
EOF
done

echo "== stubs of a build with other settings are refused"
# At configure time: a tree with another password against the kit's stubs.
cmake -S "$root" -B "$work/other" -DZIPSETUP_TESTS=OFF -DZIPSETUP_STUB_BUILD="$kit/windows" \
  -DZIPSETUP_PACKAGE_PASSWORD=AnotherPasswordOfThirtyTwoChars! >"$work/other.out" 2>&1 &&
  fail "a tree with another password took the kit's stubs"
says_other_settings() { tr -s ' \n' ' ' <"$1" | grep -q "configured with other settings"; }
says_other_settings "$work/other.out" ||
  { cat "$work/other.out"; fail "no word about the settings"; }
# At install time: a stub tree configured anew after this tree took it.
mkdir -p "$work/stub-tree/app"
cp "$kit/windows/CMakeCache.txt" "$kit/windows/zipsetup-settings.sha256" "$work/stub-tree/"
cp "$shipped/Setup.exe" "$shipped/uninstall.exe" "$work/stub-tree/app/"
cmake -S "$root" -B "$work/same" -DZIPSETUP_TESTS=OFF -DZIPSETUP_STUB_BUILD="$work/stub-tree" \
  >"$work/same.out" 2>&1 ||
  { cat "$work/same.out"; fail "a tree of the same settings was refused"; }
echo 0000 >"$work/stub-tree/zipsetup-settings.sha256"
cmake --install "$work/same" --prefix "$work/installed" >"$work/install.out" 2>&1 &&
  fail "the install took stubs of other settings"
says_other_settings "$work/install.out" ||
  { cat "$work/install.out"; fail "no word about the settings at install time"; }
[ -e "$work/installed" ] && fail "the refused install wrote $(find "$work/installed" -type f)"

if [ -z "${WINEPREFIX:-}" ] || [ -z "${DISPLAY:-}" ]; then
  echo "PASS (Wine part left out: start it inside scripts/wine-env, as scripts/test does)"
  exit 0
fi

echo "== under Wine: install with /VERYSILENT, remove with the installed uninstall.exe"
wine_run=$root/scripts/wine-run
windows_path() { "$wine_run" winepath -w "$1" 2>/dev/null | tr -d '\r'; }
kit_tool=$tool
if [ -n "$stub_folder" ]; then
  # The 64-bit build of the same sources and settings, in a copy of the kit.
  for tree in "$kit/linux" "$stub_folder/.."; do
    [ -f "$tree/zipsetup-settings.sha256" ] || fail "$tree holds no settings digest"
  done
  cmp -s "$kit/linux/zipsetup-settings.sha256" "$stub_folder/../zipsetup-settings.sha256" ||
    fail "$stub_folder was built with other settings than the kit"
  cp -a "$work/deb" "$work/deb64"
  cp "$stub_folder/Setup.exe" "$stub_folder/uninstall.exe" "$work/deb64/usr/share/zipsetup/"
  kit_tool=$work/deb64/usr/bin/zipsetup
  build_setup "$kit_tool" Wine-Setup.exe
  setup=$work/publisher/Wine-Setup.exe
fi
title="Kit Test $$"
installed="$work/dest/$title"
mkdir -p "$work/dest"
"$wine_run" "$setup" /VERYSILENT /NOSHORTCUT "/DIR=$(windows_path "$work/dest")" \
  "/LOG=$(windows_path "$work")\\setup.log" >/dev/null 2>&1
status=$?
tr -d '\r' <"$work/setup.log" | sed 's/^/  setup log: /'
[ "$status" = 0 ] || fail "the setup /VERYSILENT: status $status, expected 0"
cmp -s "$installed/bin/app.exe" "$work/publisher/app/bin/app.exe" ||
  fail "bin/app.exe is not installed"
cmp -s "$installed/uninstall.exe" "$(dirname "$kit_tool")/../share/zipsetup/uninstall.exe" ||
  fail "the installed uninstall.exe is not the kit's"
"$wine_run" "$installed/uninstall.exe" /VERYSILENT "/LOG=$(windows_path "$work")\\uninstall.log" \
  >/dev/null 2>&1
status=$?
tr -d '\r' <"$work/uninstall.log" | sed 's/^/  uninstall log: /'
[ "$status" = 0 ] || fail "uninstall.exe /VERYSILENT: status $status, expected 0"
# A copy of the uninstaller removes it and the folder once it has ended.
for _ in $(seq 300); do
  [ -e "$installed" ] || break
  sleep 0.1
done
[ -e "$installed" ] && { ls -la "$installed"; fail "the installed folder is still there"; }
echo "PASS"
