#!/usr/bin/env bash
# What a user of 64-bit Windows meets, with either build: the shipped 32-bit
# program (under WOW64) or the 64-bit one. A self-contained setup of a plug-in
# whose manifest names two different executables: the folder list offers the
# 64-bit Program Files folder, never one with " (x86)"; the install through
# the window points the desktop shortcut at the 64-bit executable, starts the
# command interpreter of the plug-in links with the chain below the 64-bit
# Program Files folder, and writes the eleven string values of the uninstall entry under
# HKEY_LOCAL_MACHINE in the registry view of the setup's own bitness (the
# 32-bit view for the shipped program), not in the other view.
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/install_lib.sh"

title="E2E Plugin $$"
mkdir -p "$work/content/x86" "$work/content/x64" "$work/setup"
printf 'Title=%s\r\nVersion=5.1\r\nWin32=x86\\Plugin.exe\r\nWin64=x64\\Plugin.exe\r\nVSTPlugin=1\r\n' \
  "$title" >"$work/content/Info.txt"
printf 'the 32-bit program\r\n' >"$work/content/x86/Plugin.exe"
printf 'the 64-bit program\r\n' >"$work/content/x64/Plugin.exe"
"$wine_run" "$zipsetup_exe" build --stub "$setup_exe" "$work/content" \
  -o "$work/setup/PluginSetup.exe" >"$work/build.out" 2>&1 ||
  { cat "$work/build.out"; fail "zipsetup build --stub"; }

profile=$(user_profile)
[ -n "$profile" ] || fail "no user profile folder"
destination="$profile\\AppData\\Local\\Programs\\$title"
program_files='C:\Program Files'

# The command interpreter of the plug-in links is replaced, in the system
# folder that a program of the setup's bitness sees (a 32-bit program is shown
# syswow64 as its system folder), by a stand-in that records its command
# line. Wine takes its own cmd.exe over a file of that name unless told to
# take the file, for the setup and its children only.
case $setup_bits in
  32) system_folder=$WINEPREFIX/drive_c/windows/syswow64 ;;
  *) system_folder=$WINEPREFIX/drive_c/windows/system32 ;;
esac
stand_in=$(dirname "$driver_exe")/zs_e2e_record_command_line.exe
[ -f "$stand_in" ] || fail "no stand-in program at $stand_in"
record="$work/command-line.txt"
record_win="$(windows_path "$work")\\command-line.txt"
cp "$system_folder/cmd.exe" "$work/cmd.exe.saved" || fail "cannot keep the prefix's cmd.exe"
restore_cmd() {
  [ -f "$work/cmd.exe.saved" ] && cp "$work/cmd.exe.saved" "$system_folder/cmd.exe" &&
    rm -f "$work/cmd.exe.saved"
}
installed=""
trap 'restore_cmd; [ -n "$installed" ] && rm -rf "$installed"; remove_install_traces "$title"; cleanup' EXIT
cp "$stand_in" "$system_folder/cmd.exe" || fail "cannot put the stand-in in $system_folder"

ZIPSETUP_WINE_OVERRIDES=cmd.exe=n ZIPSETUP_RECORD_FILE=$record_win \
  start_setup "$work/setup/PluginSetup.exe"
drive wait-window ZipSetupForm "$start_ms" || fail "no setup window"
# An emulated setup shows its window a while before it answers the driver's
# questions in time: ask until it does.
for _ in $(seq 30); do
  drive_window expect-checked "Add links in VST Plugin folders" 1 >/dev/null 2>&1 && break
  sleep 1
done
drive_window expect-checked "Add links in VST Plugin folders" 1 check-text "$destination" \
      list-items || fail "the setup window of a plug-in"
screenshot win64_setup_window
tr -d '\r' <"$work/driver.out" | grep -qxF "item: $program_files\\$title" ||
  fail "the folder list has no entry \"$program_files\\$title\""
grep -qi '(x86)' "$work/driver.out" && fail "a folder in the list names \" (x86)\""

set_check "Launch $title after install" 0 || fail "unticking Launch"
drive_window click-control Install || fail "clicking Install"
wait_installed || fail "no check mark after the install"
screenshot win64_install_finished
drive_window click-control Close no-message 1000 wait-exit 15000 || fail "closing after the install"
status=$(setup_status 30)
[ "$status" = 0 ] || fail "exit status $status, expected 0"

# The interpreter was started once, named by its file name or by its path in
# the system folder, with the chain for the three plug-in folders.
for _ in $(seq $((start_ms / 100))); do
  [ -s "$record" ] && break
  sleep 0.1
done
[ -s "$record" ] || fail "the setup started no command interpreter"
restore_cmd
line=$(tr -d '\r' <"$record")
echo "started: $line"
[ "$(grep -c . "$record")" = 1 ] || fail "the command interpreter was started more than once"
case $line in
  \"*)
    program=${line#\"}
    program=${program%%\"*}
    arguments=${line#\""$program"\" }
    ;;
  *)
    program=${line%% *}
    arguments=${line#* }
    ;;
esac
# By its full path in the system folder: a bare name would be searched for,
# the setup's own folder first.
case ${program,,} in
  'c:\windows\system32\cmd.exe') ;;
  *) fail "the plug-in links were made by \"$program\", not the system folder's cmd.exe" ;;
esac
expected="/c C:"
for folder in 'VSTPlugins' 'Steinberg\VSTPlugins' 'Common Files\VST3'; do
  expected+=" & mkdir \"$program_files\\$folder\" & cd \"$program_files\\$folder\""
  expected+=" & mklink /D \"$title\" \"$destination\""
done
[ "$arguments" = "$expected" ] ||
  fail "the interpreter's arguments are \"$arguments\", expected \"$expected\""

installed=$(readlink -f "$(unix_path "$destination")")
[ -d "$installed" ] || fail "nothing installed in $destination"
cmp -s "$installed/x64/Plugin.exe" "$work/content/x64/Plugin.exe" || fail "x64\\Plugin.exe differs"
cmp -s "$installed/x86/Plugin.exe" "$work/content/x86/Plugin.exe" || fail "x86\\Plugin.exe differs"
exe="$destination\\x64\\Plugin.exe"

link=$(find_shortcuts "$title" | head -1)
[ -n "$link" ] || fail "no desktop shortcut"
{ strings -n 8 -e l "$link"; strings -n 8 "$link"; } >"$work/link.txt"
grep -qiF "$exe" "$work/link.txt" || { cat "$work/link.txt"; fail "the shortcut does not name $exe"; }
grep -qiF 'x86\Plugin.exe' "$work/link.txt" && fail "the shortcut names the 32-bit executable"

keys=$(uninstall_keys "$title")
[ "$(printf '%s\n' "$keys" | grep -c .)" = 1 ] ||
  fail "expected one uninstall key in the $setup_bits-bit view, found: $keys"
key=$keys
registry_dump "$key" >"$work/key.out"
sed 's/^/  registry: /' "$work/key.out"
[ "$(grep -c 'REG_SZ' "$work/key.out")" = 11 ] || fail "the key does not hold eleven string values"
for name in DisplayName DisplayIcon DisplayVersion ApplicationVersion InstallDate InstallLocation \
  UninstallString Publisher URLInfoAbout Contact; do
  registry_value "$work/key.out" "$name" >/dev/null || fail "no string value $name"
done
[ "$(registry_value "$work/key.out" DisplayIcon)" = "$exe" ] ||
  fail "DisplayIcon is \"$(registry_value "$work/key.out" DisplayIcon)\", expected \"$exe\""
[ "$(registry_value "$work/key.out" InstallLocation)" = "$destination" ] ||
  fail "InstallLocation is not $destination"
other_view=/reg:$((setup_bits == 32 ? 64 : 32))
"$wine_run" reg query "$key" "$other_view" >/dev/null 2>&1 &&
  fail "the entry is in the registry view $other_view as well"
echo "PASS"
