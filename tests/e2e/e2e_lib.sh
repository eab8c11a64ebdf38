# Shared by the end-to-end scripts: arguments, a scratch folder in the build
# tree, starting the setup in the background, the driver, screenshots.
# Usage of a script: SCRIPT SETUP_EXE DRIVER_EXE PACKAGE_PASSWORD ARTIFACT_DIR WINE_RUN ZIPSETUP_EXE
set -uo pipefail

setup_exe=$1 driver_exe=$2 password=$3 artifacts=$4 wine_run=$5 zipsetup_exe=$6
source "$(dirname "$wine_run")/wine-env"
if [ -z "${DISPLAY:-}" ]; then
  echo "e2e: no DISPLAY: run under scripts/test, or after wine_env_start" >&2
  exit 1
fi
# How long a setup may take to show its first window or message. A 32-bit
# program emulated on a host that cannot run 32-bit code needs minutes to
# start (scripts/test-i686 sets this).
start_ms=${ZIPSETUP_E2E_START_MS:-30000}
mkdir -p "$artifacts"
work=$(mktemp -d "$artifacts/../work-XXXXXX")
setup_pid=""

cleanup() {
  local rc=$?
  if [ -n "$setup_pid" ] && [ ! -s "$work/status" ]; then
    # A failed step left the setup running: end the Windows process itself
    # (through its window), then the wrapper waits no more.
    local only=(only-from "$(basename "$work")")
    "$wine_run" "$driver_exe" "${only[@]}" wait-window ZipSetupForm 500 terminate >/dev/null 2>&1 ||
      "$wine_run" "$driver_exe" "${only[@]}" terminate >/dev/null 2>&1
    wait "$setup_pid" 2>/dev/null
  fi
  # A failed case shows what the setup itself printed (a crash report, say).
  if [ "$rc" != 0 ] && [ -s "$work/setup.out" ]; then
    echo "what the setup printed (last lines):" >&2
    tail -n 40 "$work/setup.out" | sed 's/^/  setup: /' >&2
  fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Starts $1 (a copy of Setup.exe) with the remaining arguments in the
# background; its exit status lands in $work/status.
start_setup() {
  local exe=$1
  shift
  rm -f "$work/status"
  ( "$wine_run" "$exe" "$@" >"$work/setup.out" 2>&1; echo $? >"$work/status" ) &
  setup_pid=$!
}

# Runs the driver with the given steps, on windows of the programs below
# $work only; its output is printed and kept in $work/driver.out.
drive() {
  "$wine_run" "$driver_exe" only-from "$(basename "$work")" "$@" >"$work/driver.out" 2>&1
  local rc=$?
  # A driver that failed without a word never ran its first step (each step
  # prints what it did or why it failed): Wine on a loaded machine now and
  # then ends a program before it starts. Once more, then.
  if [ "$rc" != 0 ] && [ ! -s "$work/driver.out" ]; then
    echo "  (the driver ended at once without output, status $rc: run again)"
    "$wine_run" "$driver_exe" only-from "$(basename "$work")" "$@" >"$work/driver.out" 2>&1
    rc=$?
  fi
  sed 's/^/  driver: /' "$work/driver.out"
  return $rc
}

# What the folder $1 holds, comparable across runs: each entry's kind and
# path, then each file's checksum.
tree_state() {
  (cd "$1" && find . -printf '%y %p\n' | sort && find . -type f -exec md5sum {} + | sort)
}

# Waits up to $1 seconds for the setup to end and prints its exit status.
setup_status() {
  local n
  for n in $(seq $(($1 * 10))); do
    [ -s "$work/status" ] && break
    sleep 0.1
  done
  [ -s "$work/status" ] || fail "the setup did not end within $1 s"
  wait "$setup_pid" 2>/dev/null
  setup_pid=""
  cat "$work/status"
}

# As drive, on the setup window (each driver run finds it anew).
drive_window() {
  drive wait-window ZipSetupForm 10000 "$@"
}

screenshot() {
  import -display "$DISPLAY" -window root "$artifacts/$1.png" 2>/dev/null ||
    xwd -display "$DISPLAY" -root -silent >"$artifacts/$1.xwd"
  echo "screenshot: $artifacts/$1.png"
}

# Every temporary package file ("*.$$$") in the prefix's user folders.
temp_packages() {
  find "$WINEPREFIX/drive_c/users" -name '*.$$$' 2>/dev/null | sort
}

# 32 or 64: the bitness of the Windows program $1, from its PE header's
# machine field (i386 or x86-64). Fails for anything else.
pe_bits() {
  local header machine
  header=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
  machine=$(od -An -tx2 -j$((header + 4)) -N2 "$1" | tr -d ' ')
  case $machine in
    014c) echo 32 ;;
    8664) echo 64 ;;
    *) return 1 ;;
  esac
}
