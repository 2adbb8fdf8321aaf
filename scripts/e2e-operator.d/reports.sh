# The reports: the operator opens the batch and monthly reports page, opens the newest report
# (a landscape batch report of several pages), pages to its second page, looks at it full-screen
# and closes that, double-taps Print and sees one order answered and a short notice, does so
# again with the program stopped for a second across both taps (one order still), and goes
# back up to the station's folder. Sourced by scripts/e2e-operator.sh (see README here).

step click "view.item=Reports"
settle
step click "view.item=Batch & monthly reports"
settle
requests | grep 'path="/reports" status="200"' | grep 'key="count"' | grep -q 'key="filter" value="TYPE=batch;TYPE2=monthly"' ||
  fail "no page of batch and monthly reports was answered"
done_ "opened the batch and monthly reports page"

# The newest report is the list's first entry, whatever its date.
step item 0
settle
requests | grep 'path="/getreport" status="200"' | grep -q 'key="report" value="2:batch_' ||
  fail "the newest batch report was not fetched"
step click page.next
settle
[ "$(requests | grep -c 'path="/getreport"')" -eq 1 ] || fail "paging fetched the report again"
done_ "opened the newest report and paged to its second page"

step click button.fullscreen
settle
step at fullscreen.close
step click fullscreen.close
settle
step hidden fullscreen.close
rect=()
done_ "looked at the page full-screen and closed it"

# A double tap while the device takes its time: one order, and a short notice that it went.
curl -s "$sim/_sim/fault?set=slow:1500@/print*1" >/dev/null
step doubleclick button.print
# The device answers after 1.5 s.
sleep 2
settle
requests | grep 'path="/print" status="200"' | grep -q 'key="report" value="2:batch_' ||
  fail "the print of the report was not answered 200"
[ "$(requests | grep -c 'path="/print"')" -eq 1 ] || fail "a double tap on Print sent more than one order"
step at "notification.text=Print order sent."
step wait 4
sleep 4
settle
step hidden notification.text
done_ "double-tapped Print: one order, answered 200, and a short notice said it was sent"

# The same double tap with the program stopped, as a busy interface thread would be: both taps
# are made while it stands and read a second late, yet the second came 100 ms after the first
# (one xdotool call makes both, the X server stamps them as they come), and the program times
# them from then: still one order. The twin takes the double tap as usual; the taps on the real
# window are made here.
held_doubleclick() { # name
  echo "doubleclick $1" >&"${TWIN[1]}"
  local verb a b c d
  while read -r -t 60 verb a b c d <&"${TWIN[0]}"; do
    case "$verb" in
      ok) return 0 ;;
      fail) twin_fail "the twin cannot: doubleclick $1 ($a $b $c $d)"; return 1 ;;
      pause) sleep "$(( (a + 100) / 1000 )).$(( (a + 100) % 1000 / 100 ))" ;;
      doubleclick)
        timeout 20 xdotool mousemove --window "$twin_win" "$a" "$b"
        kill -STOP "$gui_pid"
        timeout 20 xdotool click --repeat 2 --delay 100 1
        sleep 1
        kill -CONT "$gui_pid"
        sleep 0.15 ;;
    esac
  done
  twin_fail "the twin did not answer: doubleclick $1"
  return 1
}
curl -s "$sim/_sim/fault?set=slow:1500@/print*1" >/dev/null
held_doubleclick button.print
sleep 2
settle
[ "$(requests | grep -c 'path="/print"')" -eq 2 ] ||
  fail "a double tap on Print with the program held across both taps sent more than one order"
step at "notification.text=Print order sent."
step wait 4
sleep 4
settle
step hidden notification.text
done_ "double-tapped Print with the program held across both taps: one order"

for _ in 1 2 3; do
  step click up
  settle
done
step at "view.item=Reports"
rect=()
done_ "went back up to the station's folder"
