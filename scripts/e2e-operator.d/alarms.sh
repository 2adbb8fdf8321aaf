# Part of the operator's session (sourced by scripts/e2e-operator.sh): the alarms. The alarm
# button opens the alarm list; one alarm is opened from its row and acknowledged with Enter, and
# the bar counts one unacknowledged alarm less; a disabled alarm cannot be acknowledged, and the
# device's refusal is closed with Escape; "Ack All", double-tapped, acknowledges the rest with
# one request, the bar's count falls to the active alarms alone and the button goes; the alarm button leads back to the station's
# folder. The single alarm comes first: after "Ack All" none would be left to acknowledge.

# The simulator's dashboard: 3 active alarms, 4 of its alarms unacknowledged.
step at "alarmbutton.count.text=3 (4)"
step click alarmbutton
settle
step at "button.ack=Ack All (4)"
done_ "the alarm button opened the alarm list, offering Ack All (4)"
step at alarmbutton.count
shot "$work/count0.png"
rect=()

# One alarm, opened from its row on the second page; Enter acknowledges it.
step click page.next
settle
step click "view.item=Prover valve leakage"
settle
step at "alarm.text=Prover valve leakage"
step key 13
settle
requests | grep 'path="/ackalarms" status="200"' | grep -q 'key="idfilter" value="4"' ||
  fail "Enter on the alarm sent no acknowledgement of alarm 4 that the simulator took"
# The bar follows the dashboard's next poll.
step wait 3
sleep 3
settle
step at "alarmbutton.count.text=3 (3)"
step at alarmbutton.count
shot "$work/count1.png"
rect=()
differing="$(compare -metric AE "$work/count0.png" "$work/count1.png" null: 2>&1)"
[ "${differing%%.*}" -gt 0 ] 2>/dev/null || fail "the unacknowledged count in the bar did not change on the window"
done_ "opened an alarm from the list and acknowledged it with Enter; the bar counts one unacknowledged alarm less"

# Back to the list's second page with Escape; a disabled alarm there is refused by the device,
# and Escape closes the refusal without anything else happening.
step key 27
settle
step at "button.ack=Ack All (3)"
step click "view.item=Cabinet door A open"
settle
step click alarm.acknowledge
settle
requests | grep 'path="/ackalarms" status="409"' | grep -q 'key="idfilter" value="7"' ||
  fail "the acknowledgement of the disabled alarm 7 was not refused by the simulator"
step at "notification.text=Alarm is disabled"
step key 27
settle
step hidden "notification.text=Alarm is disabled"
step at "alarm.text=Cabinet door A open"
done_ "the device's refusal to acknowledge a disabled alarm was shown and closed with Escape"
step key 27
settle

# Ack All: the rest of the alarms; the bar's count falls to the active alarms alone, drawn so
# on the window, and the button goes.
# A double tap while the device takes its time sends one acknowledgement.
curl -s "$sim/_sim/fault?set=slow:1500@/ackalarms*1" >/dev/null
step doubleclick button.ack
# The device answers after 1.5 s.
sleep 2
settle
requests | grep 'path="/ackalarms" status="200"' | grep -vq 'key="idfilter"' ||
  fail "Ack All sent no acknowledgement of all alarms that the simulator took"
[ "$(requests | grep 'path="/ackalarms"' | grep -vc 'key="idfilter"')" -eq 1 ] ||
  fail "a double tap on Ack All sent more than one acknowledgement"
step wait 3
sleep 3
settle
step at "alarmbutton.count.text=3"
step at alarmbutton.count
shot "$work/count2.png"
differing="$(compare -metric AE "$work/count1.png" "$work/count2.png" null: 2>&1)"
[ "${differing%%.*}" -gt 0 ] 2>/dev/null || fail "the unacknowledged count in the bar did not change on the window"
rect=()
step hidden button.ack
done_ "double-tapped Ack All: one acknowledgement; the bar's count fell to the active alarms alone and Ack All went"

# The alarm button, pressed on the alarm list, returns to where the operator came from.
step click alarmbutton
settle
step hidden view.item.alarm.text
step at "view.item=Process"
done_ "the alarm button led back to the station's folder"
