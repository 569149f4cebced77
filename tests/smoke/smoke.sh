#!/usr/bin/env bash
# Smoke test: the real program under Xvfb. Starts zelk with a fresh start-up folder given
# on its command line, finds its window by title, sends Escape to the file list, and
# checks that the program ended by itself with status 0 after writing the two-byte options
# file in that folder. Then starts it with a picture given, which opens in the image window
# at once, the browser coming behind it; Escape closes that window and a second Escape
# ends the program.
set -u
zelk=$1
for tool in Xvfb xdotool xwininfo; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is not installed; skipping"
    exit 77
  fi
done

work=$(mktemp -d /tmp/zelk-smoke-XXXXXX)
xvfb_pid=""
zelk_pid=""
cleanup() {
  [ -n "$zelk_pid" ] && kill "$zelk_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  [ -f "$work/zelk.log" ] && cat "$work/zelk.log"
  exit 1
}

# Xvfb picks a free display itself and writes its number once it accepts clients, so
# two runs on one machine never race for a display.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display=""
for _ in $(seq 100); do
  display=$(head -n1 "$work/display")
  [ -n "$display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$display" ] || { cat "$work/xvfb.log"; fail "Xvfb did not start"; }
export DISPLAY=":$display"
unset QT_QPA_PLATFORM
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# The window with a title matching the pattern, once it shows and holds the keyboard focus.
focused_window() {
  local window
  window=$(timeout 30 xdotool search --sync --onlyvisible --name "$1" | head -n1)
  [ -n "$window" ] || fail "no window titled like \"$1\" appeared"
  for _ in $(seq 100); do
    xdotool windowfocus "$window" 2>/dev/null
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ] && { echo "$window"; return; }
    sleep 0.1
  done
  fail "the window titled like \"$1\" did not take the keyboard focus"
}

# Waits for zelk to end by itself; fails unless it ended with status 0.
ended_by_itself() {
  local status=""
  for _ in $(seq 200); do
    if ! kill -0 "$zelk_pid" 2>/dev/null; then
      wait "$zelk_pid"
      status=$?
      break
    fi
    sleep 0.1
  done
  [ -n "$status" ] || fail "zelk did not end after Escape"
  zelk_pid=""
  [ "$status" -eq 0 ] || fail "zelk ended with status $status"
}

# Started from elsewhere with the folder given, as if started there.
mkdir "$work/start"
cd "$work"
"$zelk" "$work/start" >"$work/zelk.log" 2>&1 &
zelk_pid=$!
focused_window "^Zelk For Windows 3.01$" >/dev/null
xdotool key Escape
ended_by_itself
[ -f start/zelk30.opt ] || fail "zelk30.opt was not written in the folder given"
size=$(stat -c %s start/zelk30.opt)
[ "$size" -eq 2 ] || fail "zelk30.opt holds $size bytes, not 2"
echo "zelk started, showed its window, and ended on Escape with zelk30.opt written"

# Started with a picture given: it opens in the image window, in the picture's folder.
mkdir "$work/pictures"
printf 'P6\n4 3\n255\n%036d' 0 >"$work/pictures/photo.ppm"
convert=/usr/bin/convert
[ -x "$convert" ] || { echo "ImageMagick is not installed; the picture given is not tried"; exit 0; }
"$convert" "$work/pictures/photo.ppm" "BMP3:$work/pictures/photo.bmp" || fail "no fixture picture"
"$zelk" "$work/pictures/photo.bmp" >"$work/zelk.log" 2>&1 &
zelk_pid=$!
focused_window '^photo\.bmp\(4 x 3 x 24\)' >/dev/null
# The root's children, topmost first: the picture's window above the browser's.
picture_above_browser() {
  xwininfo -root -children | awk '/"photo\.bmp\(/ { if (!browser) above = 1 }
                                  /"Zelk For Windows 3\.01"/ { browser = 1 }
                                  END { exit !(above && browser) }'
}
for _ in $(seq 100); do picture_above_browser && break; sleep 0.1; done
picture_above_browser || fail "the browser did not come behind the picture"
xdotool key Escape
focused_window "^Zelk For Windows 3.01$" >/dev/null
xdotool key Escape
ended_by_itself
[ -f pictures/zelk30.opt ] || fail "zelk30.opt was not written in the picture's folder"
echo "zelk started with a picture opened it in the image window and ended on two Escapes"
