# Sourced by the scripts that drive the real program as an operator would (e2e-operator.sh,
# measure.sh, readme-screenshots.sh). The twin (tests/e2e/Twin.cpp) is the same program without
# a screen, at the same size and settings, against the same example data; taken through the same
# steps, it says where to press, and these functions press there on the real window with
# xdotool. The caller sets twin_fail (a function that reports, and may end the script) before
# using them; each returns 1 after twin_fail. They work with and without "set -e".

twin_win=""
rect=()

# The twin and the window of the program with that process id: width, height, settings...
twin_start() { # pid width height settings...
  local pid="$1"; shift
  coproc TWIN { "$build/tests/e2e/tarvo-e2e-twin" "$@" 2>"$work/twin.err"; }
  local ready=""
  read -r -t 60 ready <&"${TWIN[0]}"
  if [ "$ready" != ready ]; then
    twin_fail "the twin did not start: ${ready:-nothing} $(head -c 300 "$work/twin.err")"
    return 1
  fi
  twin_win="$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | head -1)"
  [ -n "$twin_win" ] || { twin_fail "no window"; return 1; }
}

twin_stop() {
  [ -n "${TWIN_PID:-}" ] && kill "$TWIN_PID" 2>/dev/null
  TWIN_PID=""
}

# A step of the twin (see Twin.cpp), then the same presses on the real program. The pause after
# each press lets the program paint; after a step that navigates the caller waits for the
# device's answers. "at" leaves the element's rectangle in rect (x y w h).
step() {
  echo "$*" >&"${TWIN[1]}"
  local verb a b c d
  while read -r -t 60 verb a b c d <&"${TWIN[0]}"; do
    case "$verb" in
      ok) return 0 ;;
      fail) twin_fail "the twin cannot: $* ($a $b $c $d)"; return 1 ;;
      rect) rect=("$a" "$b" "$c" "$d") ;;
      # The program would take the next press for the repeat of the one before: its time, and a
      # tenth of a second more for the clock of a busy machine.
      pause) sleep "$(( (a + 100) / 1000 )).$(( (a + 100) % 1000 / 100 ))" ;;
      click) timeout 20 xdotool mousemove --window "$twin_win" "$a" "$b" click 1; sleep 0.15 ;;
      doubleclick) timeout 20 xdotool mousemove --window "$twin_win" "$a" "$b" click --repeat 2 --delay 60 1
                   sleep 0.15 ;;
      drag) timeout 20 xdotool mousemove --window "$twin_win" "$a" "$b" mousedown 1 sleep 0.1 \
              mousemove --window "$twin_win" "$c" "$d" sleep 0.1 mouseup 1; sleep 0.15 ;;
      key) case "$a" in
             13) timeout 20 xdotool key --window "$twin_win" Return ;;
             27) timeout 20 xdotool key --window "$twin_win" Escape ;;
           esac; sleep 0.15 ;;
    esac
  done
  twin_fail "the twin did not answer: $*"
  return 1
}

# Waits until the real window shows what the twin shows: the same display, the same texts
# and marks in the same places. The live values and the bar clock of the real program differ
# from the twin's fixed ones, and its text is antialiased by another font set-up, so up to 8%
# of the pixels may differ; another display differs in far more. On time-out the two pictures
# are left in build/ and twin_fail reports.
settle() { # seconds (10)
  step paint "$work/twin.png" || return 1
  local deadline=$((SECONDS + ${1:-10})) differing total=""
  while :; do
    timeout 20 import -window "$twin_win" "$work/real.png"
    total="${total:-$(identify -format '%[fx:w*h]' "$work/twin.png")}"
    # compare ends with 1 when the pictures differ at all, which is no error here.
    differing="$(compare -metric AE -fuzz 10% "$work/twin.png" "$work/real.png" null: 2>&1)" || true
    [ "${differing%%.*}" -le $((total * 8 / 100)) ] 2>/dev/null && return 0
    if [ $SECONDS -ge $deadline ]; then
      mkdir -p "$root/build"
      cp "$work/twin.png" "$root/build/e2e-twin.expected.png"
      cp "$work/real.png" "$root/build/e2e-twin.actual.png"
      twin_fail "the window does not show what the twin shows ($differing of $total pixels differ;" \
        "build/e2e-twin.expected.png, build/e2e-twin.actual.png)"
      return 1
    fi
    sleep 0.3
  done
}

# The part of the window in rect, or the whole window without rect.
shot() { # file
  if [ ${#rect[@]} -eq 4 ]; then
    timeout 20 import -window "$twin_win" -crop "${rect[2]}x${rect[3]}+${rect[0]}+${rect[1]}" +repage "$1"
  else
    timeout 20 import -window "$twin_win" "$1"
  fi
}

# Whether the real window shows something drawn in rect: an element painted there has a picture,
# a text or an edge, so more than the few flat colours of an empty bar. Leaves the part in
# build/e2e-drawn.png when it is not.
drawn() { # what
  shot "$work/drawn.png" || { twin_fail "cannot take the window"; return 1; }
  local colours
  colours="$(identify -format '%k' "$work/drawn.png" 2>/dev/null)"
  [ "${colours:-0}" -ge 8 ] 2>/dev/null && return 0
  mkdir -p "$root/build"
  cp "$work/drawn.png" "$root/build/e2e-drawn.png"
  twin_fail "$1 is not drawn on the window (${colours:-no} colours in ${rect[*]}; build/e2e-drawn.png)"
  return 1
}
