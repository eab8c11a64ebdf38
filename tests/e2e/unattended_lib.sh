# Shared by the scripts that start the setup as a deployment tool does: with
# a command line exactly as written, through the launcher beside the driver
# (tests/e2e/launch.cpp), since Wine would re-quote the arguments a shell
# gives it. Source it after e2e_lib.sh and install_lib.sh.

launcher_exe=$(dirname "$driver_exe")/zs_e2e_launch.exe

# Runs the setup program $1 with the command line $2 (what follows the
# program's name) and waits for it; its exit status is the setup's. With $3
# no-console, the setup's parent has no console. What the setup writes to
# that console lands in $work/console; the launcher's own lines (each window
# the setup showed, its exit) in $work/launch.err.
launch_setup() {
  printf '%s' "$2" >"$work/command_line"
  "$wine_run" "$launcher_exe" ${3:-} "$(windows_path "$1")" "$(windows_path "$work/command_line")" \
    >"$work/console" 2>"$work/launch.err"
}

# As launch_setup, in the background (a setup with a window, for the driver
# to steer); its exit status lands in $work/status (see setup_status).
start_launched_setup() {
  (launch_setup "$@"; echo $? >"$work/status") &
  setup_pid=$!
}

# The windows the last launched setup showed, one "CLASS: TITLE" a line.
windows_shown() { tr -d '\r' <"$work/launch.err" | sed -n 's/^window: //p'; }

# Fails unless the text file $1 holds a line that contains $2.
expect_line() {
  grep -qF -- "$2" "$1" || { sed 's/^/  | /' "$1"; fail "no line with \"$2\" in $(basename "$1")"; }
}
