#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The binary in a real xterm with the resources Debian ships (Alt+letter
# arrives as an 8-bit character unless the program asks for Escape-prefixed
# Meta keys), on a private virtual X server: Alt-X must end the program with
# exit code 0, and the terminal's own Meta-key mode (1036) must be what it
# was before the program ran.  Skipped (exit 77) where Xvfb, xterm or
# xdotool is not installed.
#   xterm_alt_keys.sh BINARY CATALOGUE
set -uo pipefail
binary=$1
catalogue=$2
for tool in Xvfb xterm xdotool; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d /tmp/zeltran-xterm-XXXXXX)
xvfb_pid=
xterm_pid=
cleanup() {
  [[ -n $xterm_pid ]] && kill "$xterm_pid" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  echo "--- what the terminal was sent (escapes shown as ^[):"
  tail -c 1500 "$work/xterm.log" 2>/dev/null | cat -v | tail -n 20
  exit 1
}
# Waits up to $2 seconds for the command $1 to succeed.
wait_for() {
  local i
  for ((i = 0; i < $2 * 10; i++)); do
    eval "$1" && return 0
    sleep 0.1
  done
  return 1
}

# A display of our own: the server picks a free number and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.err" &
xvfb_pid=$!
wait_for '[[ -s $work/display ]]' 20 || fail "Xvfb did not start: $(cat "$work/xvfb.err")"
export DISPLAY=:$(head -n1 "$work/display")

mkdir "$work/run"
cp "$catalogue" "$work/run/ZELTRAN.ZLT"
# In the terminal: the Meta-key mode as DECRQM reports it, before and after
# the program, and the program's exit code.
cat >"$work/inside.sh" <<INSIDE
#!/usr/bin/env bash
mode() {
  stty raw -echo
  printf '\033[?1036\$p'
  IFS= read -r -d y -t 2 answer
  stty sane
  printf '%s\n' "\${answer#*\?}" >>"$work/mode"
}
cd "$work/run"
mode
ZELTRAN_AUDIO=none ZELTRAN_GAMEPORT=none ZELTRAN_KEYER=none ZELTRAN_SOUNDCARD=none \
  ZELTRAN_COM1=none ZELTRAN_COM2=none ZELTRAN_COM3=none ZELTRAN_COM4=none \
  ZELTRAN_LPT1="$work/lpt1" TEMP="$work/" "$binary"
echo \$? >"$work/code.tmp"
mode
mv "$work/code.tmp" "$work/code"
exec sleep 600
INSIDE
chmod +x "$work/inside.sh"

# Debian's resources as they are (no user resources on a fresh server), a
# UTF-8 locale, the output logged so that the script sees what is drawn.
LANG=C.UTF-8 LC_ALL= xterm -geometry 80x25+0+0 -l -lf "$work/xterm.log" -e "$work/inside.sh" &
xterm_pid=$!
wait_for 'grep -q "?1006h" "$work/xterm.log" 2>/dev/null' 20 || fail "the program did not start drawing"
wait_for 'window=$(xdotool search --onlyvisible --class xterm 2>/dev/null | head -n1); [[ -n $window ]]' 20 ||
  fail "no xterm window"
# Keys go to the focused window; with no window manager the pointer's
# window has the focus unless it is set, so both are done.
xdotool mousemove --window "$window" 20 20
timeout 5 xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window" 2>/dev/null
sleep 0.3
xdotool key x  # past the logo
wait_for '[[ $(grep -c "cpm" "$work/xterm.log") -gt 0 ]]' 20 || fail "the main screen was not drawn"
sleep 0.3
xdotool key alt+x
wait_for '[[ -s $work/code ]]' 20 || fail "Alt-X did not end the program"
code=$(cat "$work/code")
[[ $code == 0 ]] || fail "exit code $code after Alt-X"
before=$(sed -n 1p "$work/mode")
after=$(sed -n 2p "$work/mode")
[[ -n $before ]] || fail "xterm did not report its Meta-key mode"
[[ $before == "$after" ]] || fail "Meta-key mode was $before before the program and $after after it"
echo "PASS: Alt-X ended the program (exit 0); Meta-key mode $before before and after"
