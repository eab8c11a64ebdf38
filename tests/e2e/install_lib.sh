# Shared by the scripts that let the setup install something: Windows and
# Unix forms of a path, the uninstall entries in the registry, and removing
# what an install left behind. Source it after e2e_lib.sh.

uninstall_root='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall'
# Where an install for this user only (/CURRENTUSER, or one without the
# rights) puts its entry.
user_uninstall_root='HKCU\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall'
# The registry view the setup writes: on 64-bit Windows the keys of a 32-bit
# program under HKEY_LOCAL_MACHINE\SOFTWARE land in the 32-bit view, those of
# a 64-bit program in the 64-bit one. Every "reg" call below names it.
setup_bits=$(pe_bits "$setup_exe") || fail "$setup_exe is neither a 32-bit nor a 64-bit program"
reg_view=/reg:$setup_bits

# The output of a Wine command ($@, its line ends dropped). winepath and cmd
# now and then print nothing on a loaded machine: asked again then.
_wine_answer() {
  local out attempt
  for attempt in 1 2 3; do
    out=$("$wine_run" "$@" 2>/dev/null | tr -d '\r')
    [ -n "$out" ] && break
    sleep 0.2
  done
  printf '%s\n' "$out"
}
# The Windows form of a Unix path (Z:\... outside the prefix) and back.
windows_path() { _wine_answer winepath -w "$1"; }
unix_path() { _wine_answer winepath -u "$1"; }

# A variable of Wine's environment (%NAME%).
windows_variable() { _wine_answer cmd /c "echo %$1%"; }
# The user's profile folder as Windows programs see it (C:\users\NAME).
user_profile() { windows_variable USERPROFILE; }

# Clicks the check box CAPTION in the setup window and waits until it shows
# STATE (0 or 1). One more click when the first was lost: a click that lands
# before the window is ready for input must not turn into a wrong test.
set_check() {
  local caption=$1 state=$2
  drive_window click-control "$caption" sleep 200 expect-checked "$caption" "$state" \
    >/dev/null 2>&1 && return 0
  drive_window expect-checked "$caption" "$state" >/dev/null 2>&1 && return 0
  drive_window click-control "$caption" sleep 200 expect-checked "$caption" "$state"
}

# Waits up to about 30 s for the finished state: the check mark drawn over
# the install arrow.
wait_installed() {
  local _
  for _ in $(seq 10); do
    drive_window expect-pixel 553 478 1E9E3C >/dev/null 2>&1 && return 0
  done
  drive_window expect-pixel 553 478 1E9E3C
}

# The uninstall keys (full names, one a line) whose DisplayName is exactly $1,
# under the machine's list, or the one $2 names.
uninstall_keys() {
  # reg, too, now and then prints nothing: an empty answer is asked again (a
  # list that does not exist at all costs only the retries).
  _wine_answer reg query "${2:-$uninstall_root}" /s "$reg_view" |
    awk -v t="$1" '/^HKEY_/ { key = $0 }
      $1 == "DisplayName" && $2 == "REG_SZ" {
        v = $0; sub(/^ *DisplayName +REG_SZ    /, "", v); if (v == t) print key }' | sort -u
}

# The values of key $1 as "reg query" lists them. Read once: each Wine start
# costs time.
registry_dump() { "$wine_run" reg query "$1" "$reg_view" 2>/dev/null | tr -d '\r'; }

# The text of the string value $2 in the dump file $1 (trailing blanks kept),
# and exit status 1 when the dump has no such string value.
registry_value() {
  awk -v n="$2" 'BEGIN { found = 1 }
    $1 == n && $2 == "REG_SZ" { v = $0; sub(/^ *[^ ]+ +REG_SZ    /, "", v); print v; found = 0 }
    END { exit found }' "$1"
}

# Removes the shortcut (and the .desktop file Wine mirrors it as) and the
# uninstall entries of the application titled $1.
remove_install_traces() {
  local title=$1 key
  find "$WINEPREFIX/drive_c/users" "$HOME" \( -name "$title.lnk" -o -name "$title.desktop" \) \
    -delete 2>/dev/null
  { uninstall_keys "$title" && uninstall_keys "$title" "$user_uninstall_root"; } |
    while read -r key; do
      "$wine_run" reg delete "$key" "$reg_view" /f >/dev/null 2>&1
    done
}

# The desktop shortcuts named $1.lnk in the prefix and the home folder.
find_shortcuts() {
  find "$WINEPREFIX/drive_c/users" "$HOME" -name "$1.lnk" 2>/dev/null
}
