# The archives part of the operator's session (sourced by scripts/e2e-operator.sh): from the
# station's folder into the hourly archive, a page on, one record opened with its values, and
# up again to the station's folder.

step click "view.item=Archives"
settle
step click "view.item=Hourly values"
settle
requests | grep 'path="/archive" status="200"' | grep 'key="archive" value="hourly"' | grep -q 'key="skip" value="0"' ||
  fail "the first page of the hourly archive was not asked for"
step at page.range
drawn "the page range of the archive"
rect=()
done_ "opened the hourly archive"

# A page on: the device is asked for the records after the first screenful.
step click page.next
settle
requests | grep 'path="/archive" status="200"' | grep 'key="archive" value="hourly"' |
  grep -q 'key="skip" value="[1-9][0-9]*"' || fail "the second page of the hourly archive was not asked for"
done_ "paged on in the archive"

# One record: asked for by its time stamp, shown as its values.
step click view.item
settle
requests | grep 'path="/archive" status="200"' | grep 'key="type" value="xmlstream"' | grep -q 'key="start"' ||
  fail "the record was not asked for"
step at "view.item=Volume run 1>view.item.value.text"
drawn "the value of the record"
rect=()
done_ "opened one archive record with its values"

# Up from the record: the archive, the archives folder, the station's folder.
for _ in 1 2 3; do
  step click up
  settle
done
step at "view.item=Archives"
rect=()
done_ "returned to the station's folder"
