#!/usr/bin/env bash
# A search in the running window, end to end: the program's own request path reaches the
# services faked on loopback inside a private namespace (with-fake-services.sh), the four
# reports arrive, and following one of them is saved. Needs root for the namespace.
#
#   tests/gui/search_test.sh BUILD_DIR BINARY
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "$1")
binary=$(realpath "$2")

# shellcheck source=fake_world.sh
source "$here/fake_world.sh"
qv_fake_world "$build" "$here/../fixtures/window/replies.json" "$0" "$@"

qv_scratch_home search

qv_start_window "$binary"

# Title bar at 1100 points: "Package / repo" near x 395, the query field from 460 on.
xdotool mousemove $((X + 395)) $((Y + 20)) click 1
xdotool mousemove $((X + 630)) $((Y + 20)) click 1
xdotool type --delay 20 kestrel
xdotool key Return

# The npm tab (second of four, at 120) and its Follow button (at 313 on the report's title row,
# which shows only once the report is there).
following=$XDG_DATA_HOME/Quorvane/following.json
follow_npm() {
    xdotool mousemove $((X + 120)) $((Y + 97)) click 1
    xdotool mousemove $((X + 313)) $((Y + 151)) click 1
    sleep 0.5
    grep -q '"title": "kestrel @ 4.2.0"' "$following" 2>/dev/null
}
qv_poll 20 follow_npm || qv_fail "following the npm report did not save it"
qv_shot search
grep -q '"source": "Npm"' "$following" || qv_fail "the followed item is not npm's"
grep -q '"Last 365 days": 1673134.0' "$following" || qv_fail "no snapshot of the report"
echo "ok: searched and followed"
