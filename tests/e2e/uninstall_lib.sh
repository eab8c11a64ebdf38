# Shared by the uninstaller's end-to-end scripts: a package built with
# `zipsetup build --stub` from a folder without an uninstaller (so the build
# adds the one beside the stub), installed through the setup window, and
# uninstall.exe started from where the install put it. Source it after
# e2e_lib.sh and install_lib.sh, with $title set.

uninstaller_pid=""

# Builds the package of $title and installs it through the window, with
# "Launch after install" unticked. Sets $installed (the Unix path) and
# $destination (the Windows one).
install_package() {
  build_package
  install_built_package
}

# The first half of install_package: the self-contained setup of $title in
# $work/setup/Setup.exe, with the uninstaller beside the stub in its package.
build_package() {
  mkdir -p "$work/content/bin/data" "$work/setup"
  printf 'Title=%s\r\nVersion=3.0\r\nWin32=bin\\app.exe\r\nWin64=bin\\app.exe\r\n' "$title" \
    >"$work/content/Info.txt"
  head -c 100000 /dev/urandom >"$work/content/bin/app.exe"
  printf 'settings\r\n' >"$work/content/bin/data/app.ini"
  "$wine_run" "$zipsetup_exe" build --stub "$setup_exe" "$work/content" \
    -o "$work/setup/Setup.exe" >"$work/build.out" 2>"$work/build.err" ||
    { cat "$work/build.out" "$work/build.err"; fail "zipsetup build --stub"; }
  # Nothing to warn about: the uninstaller beside the stub went in. The
  # summary alone is on stdout.
  [ -s "$work/build.err" ] && { cat "$work/build.err"; fail "zipsetup build warned"; }
  grep -q '^built .* of the content) with zstd level' "$work/build.out" ||
    { cat "$work/build.out"; fail "zipsetup build printed no summary"; }
  "$wine_run" "$zipsetup_exe" list "$work/setup/Setup.exe" 2>&1 | tr -d '\r' >"$work/list.out"
  grep -qP '^f\t\d+\tuninstall.exe$' "$work/list.out" ||
    { cat "$work/list.out"; fail "the package holds no uninstall.exe at its top level"; }
}

# The second half: $work/setup/Setup.exe started and steered through the
# install; the arguments, if any, are driver steps run on the window first.
install_built_package() {
  start_setup "$work/setup/Setup.exe"
  drive wait-window ZipSetupForm "$start_ms" || fail "no setup window"
  # An emulated setup shows its window a while before it answers in time.
  local _
  for _ in $(seq 30); do
    drive_window expect-checked "Launch $title after install" 1 >/dev/null 2>&1 && break
    sleep 1
  done
  [ $# = 0 ] || drive_window "$@" || fail "the steps before the install"
  set_check "Launch $title after install" 0 || fail "unticking Launch"
  drive_window click-control Install || fail "clicking Install"
  wait_installed || fail "no check mark after the install"
  drive_window click-control Close no-message 1000 wait-exit 15000 ||
    fail "closing after the install"
  local status
  status=$(setup_status 30)
  [ "$status" = 0 ] || fail "the setup's exit status is $status, expected 0"

  destination="$(user_profile)\\AppData\\Local\\Programs\\$title"
  installed=$(readlink -f "$(unix_path "$destination")")
  [ -d "$installed" ] || fail "nothing installed in $destination"
  cmp -s "$installed/uninstall.exe" "$(dirname "$setup_exe")/uninstall.exe" ||
    fail "the installed uninstall.exe is not the one beside the stub"
  [ -s "$installed/uninstall.bat" ] || fail "no uninstall.bat"
  [ -n "$(find_shortcuts "$title")" ] || fail "no desktop shortcut"
  [ -n "$(uninstall_keys "$title")" ] || fail "no uninstall entry"
}

# Everything the install made, as one text: the files below the destination
# with their checksums, the shortcuts and the uninstall entries.
install_state() {
  (cd "$installed" 2>/dev/null && find . -print0 | sort -z | xargs -0 md5sum 2>/dev/null)
  (cd "$installed" 2>/dev/null && find . -type d | sort)
  find_shortcuts "$title"
  uninstall_keys "$title"
}

# Runs uninstall.exe from the destination, by its Windows path as the list of
# installed programs starts it, with the given arguments; prints its status.
run_uninstaller() {
  "$wine_run" "$destination\\uninstall.exe" "$@" >"$work/uninstall.out" 2>&1
  echo $?
}

# Starts uninstall.exe in the background; its status lands in $work/uninstall.status.
start_uninstaller() {
  rm -f "$work/uninstall.status"
  ( "$wine_run" "$destination\\uninstall.exe" "$@" >"$work/uninstall.out" 2>&1
    echo $? >"$work/uninstall.status" ) &
  uninstaller_pid=$!
}

# Waits up to $1 seconds for the uninstaller started in the background and
# prints its status.
uninstaller_status() {
  local _
  for _ in $(seq $(($1 * 10))); do
    [ -s "$work/uninstall.status" ] && break
    sleep 0.1
  done
  [ -s "$work/uninstall.status" ] || fail "the uninstaller did not end within $1 s"
  wait "$uninstaller_pid" 2>/dev/null
  uninstaller_pid=""
  cat "$work/uninstall.status"
}

# Steers the uninstaller's message boxes (its program lies in the destination).
drive_uninstaller() {
  "$wine_run" "$driver_exe" only-from "$title" "$@" >"$work/driver.out" 2>&1
  local rc=$?
  sed 's/^/  driver: /' "$work/driver.out"
  return $rc
}

# Waits up to $1 seconds until the destination folder has gone: the
# uninstaller's copy removes it once the uninstaller has ended.
wait_destination_gone() {
  local _
  for _ in $(seq $(($1 * 10))); do
    [ -e "$installed" ] || return 0
    sleep 0.1
  done
  return 1
}

# The uninstaller's copies left in the prefix's temporary folders.
uninstaller_copies() {
  find "$WINEPREFIX/drive_c" -path '*Temp*' -name '~zs*.exe' 2>/dev/null
}

# Ends an uninstaller a failed step left running, and what the install left.
remove_uninstall_traces() {
  if [ -n "$uninstaller_pid" ]; then
    "$wine_run" "$driver_exe" only-from "$title" terminate >/dev/null 2>&1
    wait "$uninstaller_pid" 2>/dev/null
  fi
  [ -n "${installed:-}" ] && rm -rf "$installed"
  remove_install_traces "$title"
}
