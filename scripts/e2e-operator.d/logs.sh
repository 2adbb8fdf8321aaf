# The event log (sourced by scripts/e2e-operator.sh): the operator opens it from the station's
# folder, pages to older events until the display fetches the next chunk from the device (its
# iterator, which holds '+', must arrive whole), pages back to the newest events, sees a new
# event arrive at the top and opens its entry with the attached tags, and returns to the station's folder.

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
step click up
settle
step at "view.item=Process"
rect=()
done_ "went back through the log to the station's folder"
