#!/usr/bin/env bash
# Makes the README's report picture (docs/screenshots/report.png): the device simulator's newest
# daily report, fetched as the report display fetches it, rendered by tarvo-report at 96 dpi
# with the report tests' pinned fonts. Builds into build/run (TARVO_BUILD_DIR overrides it).
# Look at the picture before committing it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TARVO_BUILD_DIR:-$root/build/run}"
out="$root/docs/screenshots"
work="$(mktemp -d "${TMPDIR:-/tmp}/tarvo-report-picture-XXXXXX")"
pids=()
source "$root/scripts/e2e-env.sh"
trap e2e_cleanup EXIT

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVO_BENCH=OFF >/dev/null
fi
ninja -C "$build" -j"${TARVO_JOBS:-3}" tarvo-devsim tarvo-report >/dev/null

e2e_start_simulator 0 "$work/sim.log" --event-period 0
base="http://127.0.0.1:$port"
list="$(curl -sf "$base/reports?userkey=&language=1&filter=TYPE%3Ddaily&datetimeformat=&count=1&skip=now&before=1")"
mod="$(sed -n "s/.* mod=[\"']\([0-9]*\)[\"'].*/\1/p" <<<"$list" | head -1)"
file="$(sed -n "s/.* file=[\"']\([^\"']*\)[\"'].*/\1/p" <<<"$list" | head -1)"
[ -n "$mod" ] && [ -n "$file" ] || { echo "readme-report-picture: no daily report in: $list" >&2; exit 1; }
curl -sf "$base/getreport?report=$mod%3A$file&type=xmlstream" -o "$work/daily.xml"

mkdir -p "$out"
FONTCONFIG_FILE="$root/tests/report/fonts.conf" "$build/tools/report/tarvo-report" --dpi 96 --page 1 \
  "$work/daily.xml" "$work/report.png" >/dev/null
cp "$work/report-1.png" "$out/report.png"
echo "wrote $out/report.png: look at it before committing"
