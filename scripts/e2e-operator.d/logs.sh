# The event log (sourced by scripts/e2e-operator.sh): the operator opens it from the station's
# folder, pages to older events until the display fetches the next chunk from the device (its
# iterator, which holds '+', must arrive whole), pages back to the newest events, sees a new
# event arrive at the top and opens its entry with the attached tags, pages newer after new
# events arrived (the device listing them either way round), and returns to the station's folder.

# The device's log gets only the events both are given: its alarms are steady and it logs no
# routine events (scripts/e2e-tests.sh starts it so), as the twin's held clock has it.

# A folder with a single page opens that page: "Events" is the log.
step click "view.item=Events"
settle
step at "view.item>view.item.text"
rect=()
requests | grep 'path="/logs" status="200"' | grep -q 'key="max" value="100"' ||
  fail "the event log asked for no chunk of 100 events"
done_ "opened the event log"

# Eleven rows a page on this panel: the ninth page move goes past the first chunk of 100.
for _ in 1 2 3 4 5 6 7 8 9; do
  step click page.next
  settle
done
requests | grep 'path="/logs" status="200"' | grep 'key="chrondir" value="0"' | grep -q 'key="iterator" value="E+' ||
  fail "no older chunk was asked for with the device's iterator"
done_ "paged to older events; the next chunk came with the iterator intact"

for _ in 1 2 3 4 5 6 7 8 9; do
  step click page.previous
  settle
done
done_ "paged back to the newest events"

# The entry to open is an event both are given now, with tags attached: the newest one in both
# logs once the newest page is refreshed (every 5 s).
event_text="Valve V-12 closed by operator"
event_tot="V-12.POS 100 % -> 0 %"
curl -s -G "$sim/_sim/event" --data-urlencode "text=$event_text" --data-urlencode "tot=$event_tot" >/dev/null ||
  fail "the simulator took no event"
step event "$event_text|$event_tot"

step wait 5.5
sleep 5.5
settle
step click "view.item=$event_text"
settle
step at item.tags.text
rect=()
done_ "opened an event's entry with its tags"

step click back
settle
step at "view.item>view.item.text"
rect=()

# Newer after new events: two pages down, fourteen events arrive a second apart, and "newer" up
# to the top shows the page read before, the old top page (which stays while the poll fetches
# the new events), then the three oldest new events (the page just above it) and the eleven
# newest: each event once, in order, with the device
# listing newer events newest first and then oldest first. Both devices take the same control
# requests; the real window's event texts must be the twin's on every page (its dates differ).
sim_both() { # control path and query
  curl -s -f "$sim$1" >/dev/null || fail "the simulator refused $1"
  step sim "$1"
}
same_texts() { # what is shown
  local list col differing total
  step at view.items
  list=("${rect[@]}")
  step at "view.item>view.item.text"
  col=("${rect[@]}")
  rect=("${col[0]}" "${list[1]}" "${col[2]}" "${list[3]}")
  local geometry="${rect[2]}x${rect[3]}+${rect[0]}+${rect[1]}"
  rect=()
  convert "$work/twin.png" -crop "$geometry" +repage "$work/texts-twin.png" || fail "cannot cut the twin's texts"
  local deadline=$((SECONDS + 10))
  while :; do
    timeout 20 import -window "$twin_win" -crop "$geometry" +repage "$work/texts-real.png"
    differing="$(compare -metric AE -fuzz 10% "$work/texts-twin.png" "$work/texts-real.png" null: 2>&1)" || true
    total="$(identify -format '%[fx:w*h]' "$work/texts-twin.png")"
    [ "${differing%%.*}" -le $((total * 3 / 100)) ] 2>/dev/null && break
    if [ $SECONDS -ge $deadline ]; then
      mkdir -p "$root/build"
      cp "$work/texts-twin.png" "$root/build/e2e-logs-texts.expected.png"
      cp "$work/texts-real.png" "$root/build/e2e-logs-texts.actual.png"
      fail "the event log shows other events than the twin on $1 ($differing of $total pixels differ;" \
        "build/e2e-logs-texts.expected.png, build/e2e-logs-texts.actual.png)"
    fi
    sleep 0.3
  done
}
for order in newest oldest; do
  sim_both "/_sim/logs?newer=$order"
  step click page.start
  settle
  step click page.next
  settle
  step click page.next
  settle
  for i in $(seq 1 14); do
    sim_both "/_sim/clock?advance=1"
    sim_both "/_sim/event?text=Burst%20$order%20$i"
  done
  step click page.previous
  settle
  same_texts "the page read before"
  step hidden "view.item=Burst $order 1"
  step click page.previous
  settle
  # Long enough on the top page for the poll to fetch the new events: the page read stays.
  step wait 5.5
  sleep 5.5
  settle
  same_texts "the old top page"
  step hidden "view.item=Burst $order 1"
  step hidden "view.item=Burst $order 14"
  step click page.previous
  settle
  same_texts "the page of the oldest new events"
  step at "view.item=Burst $order 1"
  step at "view.item=Burst $order 3"
  step hidden "view.item=Burst $order 4"
  step click page.previous
  settle
  same_texts "the top page"
  step at "view.item=Burst $order 4"
  step at "view.item=Burst $order 14"
  step hidden "view.item=Burst $order 3"
  rect=()
done
sim_both "/_sim/logs?newer=newest"
# The rest of the session has the device's clock running again (the twin's stays held).
curl -s -f "$sim/_sim/clock?hold=0" >/dev/null || fail "the simulator's clock did not run again"
done_ "paged newer after new events arrived, the device listing them newest and oldest first"

step click up
settle
step at "view.item=Process"
rect=()
done_ "went back through the log to the station's folder"
