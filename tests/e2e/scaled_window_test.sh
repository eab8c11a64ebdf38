#!/usr/bin/env bash
# The window at 150 % display scale (144 DPI, the prefix's LogPixels): it is
# 1083 x 768 instead of 722 x 512, the colours of the window test's pixel
# checks are found at the scaled points, the captions are half as tall again,
# it drags by the pointer's way, and hover and the hit test of the close
# arrowhead follow the scale. The scale is set in a prefix of this test's own, so no
# other test sees it.
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"

export ZIPSETUP_WINE_ROOT
ZIPSETUP_WINE_ROOT=$(cd "$artifacts/.." && pwd)/wine-144dpi
source "$(dirname "$wine_run")/wine-env"
wine_env_start desktop  # this prefix's own wineserver, on the tests' display
trap 'cleanup; wineserver -k >/dev/null 2>&1' EXIT
"$wine_run" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f \
  >/dev/null 2>&1 || fail "cannot set the display scale"

# A point of the 96 DPI window at 150 %: the pixel that covers its middle.
s() { echo $((($1 * 3 + 1) / 2)); }

mkdir -p "$work/setup" "$work/content/bin"
cp "$setup_exe" "$work/setup/Setup.exe"
printf 'Title=Demo App\r\nVersion=1.2.3\r\nWin32=bin\\app.exe\r\nWin64=bin\\app.exe\r\n' \
  >"$work/content/Info.txt"
printf 'not really a program\r\n' >"$work/content/bin/app.exe"
(cd "$work/content" && zip -q -r -P "$password" "$work/setup/Setup.dat" Info.txt bin) ||
  fail "cannot make the package with zip"

start_setup "$work/setup/Setup.exe"
drive wait-window ZipSetupForm 30000 sleep 500 window-pos \
      expect-pixel "$(s 500)" 0 FF0000 expect-pixel "$(s 721)" "$(s 300)" FF0000 \
      expect-pixel "$(s 300)" "$(s 511)" FF0000 expect-pixel "$(s 400)" "$(s 440)" FF0000 \
      expect-pixel "$(s 560)" "$(s 460)" FF0000 expect-pixel "$(s 700)" "$(s 440)" C0C0C0 \
      expect-pixel "$(s 600)" "$(s 460)" C0C0C0 expect-pixel "$(s 600)" "$(s 436)" FFFFFF \
      expect-pixel "$(s 181)" "$(s 256)" FF5300 expect-pixel "$(s 261)" "$(s 256)" FF8040 \
  || fail "the window's looks at 150 %"
size=$(grep -o '^window [0-9 -]*' "$work/driver.out" | tail -1 | cut -d' ' -f4-5)
echo "window size at 144 DPI: $size"
[ "$size" = "1083 768" ] || fail "the window is $size, expected 1083 768"
screenshot setup_window_150

# The white caption "Install", 19 pixels high at 96 DPI, spans more rows than
# any 96 DPI caption could.
drive_window count-rows "$(s 256)" "$(s 446)" "$(s 261)" "$(s 25)" FFFFFF || fail "counting rows"
rows=$(grep -o 'rows [0-9]*' "$work/driver.out" | cut -d' ' -f2)
echo "rows of the Install caption: $rows"
[ "$rows" -ge 19 ] || fail "the caption is $rows rows high: not drawn at 150 %"

# Dragging by the title moves the window by the pointer's way. The grip is the
# painted background (here beside the title's text): a place, not a control.
drive_window drag "$(s 400)" "$(s 40)" -37 25 || fail "dragging the window"

# Hover follows the scale: the pointer on the scaled "Close" underlines it
# (more white in its box), away from it the label is plain again. The
# arguments: the driver's step that puts the pointer, on the control or at a
# point well away from it.
white_in_close() {
  drive_window "$@" sleep 100 count-pixels "$(s 640)" "$(s 444)" 90 45 FFFFFF \
    >/dev/null || fail "counting pixels"
  grep -o 'count [0-9]*' "$work/driver.out" | cut -d' ' -f2
}
plain=$(white_in_close move "$(s 400)" "$(s 200)")
for _ in $(seq 15); do
  hovered=$(white_in_close move-control Close)
  [ "$hovered" -gt $((plain + 30)) ] && break
done
echo "white pixels in the Close box: plain $plain, hovered $hovered"
[ "$hovered" -gt $((plain + 30)) ] || fail "hovering the scaled Close does not underline it"

# The close arrowhead's empty corner is still inside its hit box, now 60 x 86:
# a release there asks the close question; No keeps the window. A point, not
# the control: the corner is what the hit test must take in.
drive_window click "$(s 590)" "$(s 433)" expect-message "Exit Setup?" 10000 answer No \
      no-message 800 || fail "the close arrowhead's corner"
drive_window click-control Close expect-message "Exit Setup?" 10000 answer Yes \
      wait-exit 15000 || fail "closing, answered Yes"
status=$(setup_status 20)
[ "$status" = 0 ] || fail "exit status $status, expected 0"
echo "PASS"
