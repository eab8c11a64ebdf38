#!/usr/bin/env bash
# Nothing planted beside our programs loads into them. A DLL that leaves a
# marker whenever a process loads it (ZIPSETUP_PLANTED_DLL, of the programs'
# bitness) is copied under the names of the system DLLs the programs use that
# are not known DLLs, so that a program which imported one, or loaded it by
# name from the usual search path, would take the copy: beside Setup.exe, in
# the temporary folder, and after the install beside the installed
# uninstall.exe. Wine is told to prefer such a file to its own DLL.
#
# The setup shows its window, answers a screen reader's questions (its
# accessibility objects come from oleacc), and installs; uninstall.exe,
# answered Yes, removes the installation, its copy working from the temporary
# folder. No marker of those names may appear. msimg32.dll goes beside both
# programs too: Wine's own DLLs take it from a program's folder whatever the
# program does, so its marker shows that a planted copy is loaded at all in
# those processes and folders (and that the test could see one).
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/install_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/uninstall_lib.sh"

planted_dll=${ZIPSETUP_PLANTED_DLL:-}
[ -f "$planted_dll" ] || fail "ZIPSETUP_PLANTED_DLL names no file: '$planted_dll'"
[ "$(pe_bits "$planted_dll")" = "$(pe_bits "$setup_exe")" ] ||
  fail "$planted_dll is not of the setup's bitness"
# What the programs load at run time from the system folder (once imported).
# Not uxtheme, version, msimg32 or shcore: Wine's own DLLs load them from the
# program's folder before the program runs a line (shcore, missing the
# functions Wine's shlwapi imports, would even stop the program).
system_names=(oleacc.dll comctl32.dll)
control_name=msimg32.dll

title="E2E Planted $$"
temp_folder=""
planted=()
trap 'show_markers; rm -f "${planted[@]}"; remove_uninstall_traces; cleanup' EXIT

# Copies the planted DLL into folder $1 under each name that follows.
plant() {
  local folder=$1 name
  shift
  for name in "$@"; do
    cp "$planted_dll" "$folder/$name" || fail "cannot plant $folder/$name"
    planted+=("$folder/$name")
  done
}

# The markers left so far (file names), one a line.
markers() { find "$work/markers" -type f -printf '%f\n' 2>/dev/null | sort; }

# On any failure: what was loaded where.
show_markers() {
  local rc=$?
  [ "$rc" = 0 ] || markers | sed 's/^/  marker: /' >&2
  return $rc
}

# Fails when a marker of a system DLL's copy is there; the control's marker
# for program $1 must be.
check_markers() {
  local program=$1 name
  echo "markers after $program:"
  markers | sed 's/^/  /'
  for name in "${system_names[@]}"; do
    markers | grep -qi "^$name in " && fail "a planted $name was loaded: $(markers | tr '\n' ' ')"
  done
  markers | grep -qix "$control_name in $program.txt" ||
    fail "no marker of the control $control_name in $program: the planted copies do not work here"
}

build_package

mkdir -p "$work/markers"
export ZIPSETUP_PLANTED_MARKERS
ZIPSETUP_PLANTED_MARKERS=$(windows_path "$work/markers")
temp_folder=$(readlink -f "$(unix_path "$(windows_variable TEMP)")")
[ -d "$temp_folder" ] || fail "no temporary folder ($temp_folder)"
plant "$work/setup" "${system_names[@]}" "$control_name"
plant "$temp_folder" "${system_names[@]}"
export ZIPSETUP_WINE_OVERRIDES
ZIPSETUP_WINE_OVERRIDES="$(IFS=,; echo "${system_names[*]%.dll},${control_name%.dll}")=n,b"

# Asked as a screen reader asks (43: a push button): the objects come from oleacc.
install_built_package expect-accessible Install 43 expect-accessible Close 43
check_markers Setup.exe

plant "$installed" "${system_names[@]}" "$control_name"
copies_before=$(find "$temp_folder" -maxdepth 1 -name '~zs*' | sort)
start_uninstaller
drive_uninstaller expect-message "Remove $title and all of its components?" "$start_ms" \
  answer Yes expect-message "$title was removed." "$start_ms" answer OK ||
  fail "the uninstaller's questions"
status=$(uninstaller_status $((start_ms / 1000 + 20)))
[ "$status" = 0 ] || { cat "$work/uninstall.out"; fail "uninstall.exe: status $status"; }
# Its copy removes uninstall.exe once the uninstaller has ended, then goes
# with its folder (the planted files keep the destination itself).
for _ in $(seq $((start_ms / 100 + 200))); do
  [ ! -e "$installed/uninstall.exe" ] &&
    [ "$(find "$temp_folder" -maxdepth 1 -name '~zs*' | sort)" = "$copies_before" ] && break
  sleep 0.1
done
[ ! -e "$installed/uninstall.exe" ] || fail "the uninstaller's copy did not remove uninstall.exe"
[ "$(find "$temp_folder" -maxdepth 1 -name '~zs*' | sort)" = "$copies_before" ] ||
  fail "the uninstaller's copy is still there"
check_markers uninstall.exe
echo "PASS"
