#!/usr/bin/env bash
# The Following page in the running window, end to end against the services faked on loopback
# (with-fake-services.sh): a followed report shows as a card, "Refresh now" fetches it again
# and saves its snapshot, and Enter in the user-name field follows that name and saves the
# items the services know it on. Needs root for the namespace.
#
#   tests/gui/following_test.sh BUILD_DIR BINARY
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "$1")
binary=$(realpath "$2")

# shellcheck source=fake_world.sh
source "$here/fake_world.sh"
qv_fake_world "$build" "$here/../fixtures/window/following_replies.json" "$0" "$@"

qv_scratch_home following

qv_start_window "$binary"
following=$XDG_DATA_HOME/Quorvane/following.json
today=$(date +%Y-%m-%d)

# Follow npm's report of a package search (as in search_test.sh).
xdotool mousemove $((X + 395)) $((Y + 20)) click 1
xdotool mousemove $((X + 630)) $((Y + 20)) click 1
xdotool type --delay 20 kestrel
xdotool key Return
follow_npm() {
    xdotool mousemove $((X + 120)) $((Y + 97)) click 1
    xdotool mousemove $((X + 313)) $((Y + 151)) click 1
    sleep 0.5
    grep -q '"title": "kestrel @ 4.2.0"' "$following" 2>/dev/null
}
qv_poll 20 follow_npm || qv_fail "following the npm report did not save it"

# The Following page: "Following (1)" in the title bar. Its card's table lies on the card's
# fill with every other row striped; the status line of the search is gone by then.
xdotool mousemove $((X + 205)) $((Y + 20)) click 1
sleep 0.5
qv_shot following-page

# "Refresh now" fetches the item again; its result is saved at once. The file is taken away
# first, so that only that save can bring it back.
rm -f "$following"
xdotool mousemove $((X + 196)) $((Y + 73)) click 1
refreshed() {
    grep -q '"source": "Npm"' "$following" 2>/dev/null &&
        grep -q "\"$today\": {" "$following" &&
        grep -q '"Last 365 days": 10483.0' "$following"
}
qv_poll 20 refreshed || qv_fail "Refresh now did not save the item's snapshot"
qv_shot refreshed

# The card shows the numbers: the "Now" column of its table (from x 150 in the window, rows
# from y 320 down) holds the newest values in the strong text colour, brighter than the rest.
shot=$scratch/window.png
import -window "$QV_WID" "$shot"
bright=$(convert "$shot" -crop 60x110+150+320 +repage -fx 'r>0.6&&g>0.6&&b>0.6' \
    -format '%[fx:round(mean*w*h)]' info:)
((bright > 50)) || qv_fail "no numbers in the card's table ($bright bright pixels)"

# The user name: typed into the field, then Enter. GitHub knows the name; npm, PyPI and
# crates.io do not, so those three are followed and then let go again.
xdotool mousemove $((X + 150)) $((Y + 163)) click 1
xdotool type --delay 20 orla
xdotool key Return
followed_me() {
    grep -q '"my_username": "orla"' "$following" &&
        grep -q '"title": "Orla Brennan (@orla)"' "$following" &&
        [[ $(grep -c '"query": "orla"' "$following") -eq 1 ]]
}
qv_poll 20 followed_me || qv_fail "Enter in the user-name field did not follow the name"
grep -q '"Followers": 42.0' "$following" || qv_fail "no snapshot of the followed name"
grep -q '"title": "kestrel @ 4.2.0"' "$following" || qv_fail "the earlier item was lost"
qv_shot followed-me
echo "ok: refreshed and followed a name"
