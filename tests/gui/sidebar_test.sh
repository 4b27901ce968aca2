#!/usr/bin/env bash
# The side panel in the running window, end to end: the menu button slides it in, dragging the
# first menu row below the last saves the new menu order, dragging a followed item below the
# next one saves the new order of following.json, and a click on a history row runs that
# search against the services faked on loopback (with-fake-services.sh), whose report then
# lands in the followed item. Needs root for the namespace.
#
#   tests/gui/sidebar_test.sh BUILD_DIR BINARY
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "$1")
binary=$(realpath "$2")

# shellcheck source=fake_world.sh
source "$here/fake_world.sh"
qv_fake_world "$build" "$here/../fixtures/window/replies.json" "$0" "$@"

qv_scratch_home sidebar
data=$XDG_DATA_HOME/Quorvane
mkdir -p "$data"

# Two followed items that already have today's snapshot, so that no refresh runs, and two
# past searches, the second of them the followed npm package.
today=$(date +%F)
cat >"$data/following.json" <<JSON
{
  "my_username": "",
  "followed": [
    {"source": "GitHub", "kind": "Package", "query": "o/r", "title": "o/r", "url": "",
     "last_error": null, "history": {"$today": {"Stars": 1.0}}},
    {"source": "Npm", "kind": "Package", "query": "kestrel", "title": "kestrel (old)",
     "url": "", "last_error": null, "history": {"$today": {"Last 365 days": 1.0}}}
  ]
}
JSON
cat >"$data/history.json" <<JSON
{
  "entries": [
    {"kind": "User", "query": "nobody", "sources": [true, false, false, false],
     "at": "$today 09:00"},
    {"kind": "Package", "query": "kestrel", "sources": [false, true, false, false],
     "at": "$today 08:00"}
  ]
}
JSON

qv_start_window "$binary"

# Whether the window shows the colour (R,G,B in decimal) at the point (window coordinates).
shows() {
    import -window root -crop "1x1+$((X + $1))+$((Y + $2))" txt:- 2>/dev/null |
        grep -q "srgb($3)"
}

# The panel lies under the title bar (40 high; the Following page has no sub bar), its rows
# 30 high and 32 apart from 50: the menu's middles at 65 + 32 i, the followed items' at 251
# and 283, the searches' at 341 and 373. The page shown, Following, is the second menu row,
# filled with the selection colour once the panel is all in.
xdotool mousemove $((X + 21)) $((Y + 20)) click 1
qv_poll 10 shows 200 97 35,35,35 || qv_fail "the menu button did not slide the panel in"

# Presses at (x, y1), moves past the drag threshold and then to (x, y2), and lets go once the
# insertion line shows at line_y.
drag_row() {
    local x=$1 y1=$2 y2=$3 line_y=$4
    xdotool mousemove $((X + x)) $((Y + y1))
    xdotool mousedown 1
    xdotool mousemove $((X + x + 40)) $((Y + y1))
    xdotool mousemove $((X + x)) $((Y + y2))
    qv_poll 10 shows "$x" "$line_y" 217,119,87 || { xdotool mouseup 1; return 1; }
    xdotool mouseup 1
}

settings=$data/settings.json
drag_row 110 65 203 209 || qv_fail "no insertion line below the last menu row"
menu_saved() {
    tr -d ' \n' <"$settings" 2>/dev/null |
        grep -q '"menu":\["Following","History","Token","Settings","Search"\]'
}
qv_poll 10 menu_saved || qv_fail "the new menu order is not in settings.json"
echo "ok: menu order saved"

following=$data/following.json
drag_row 110 251 293 299 || qv_fail "no insertion line below the last followed item"
reordered() {
    local kestrel o_r
    kestrel=$(grep -n '"query": "kestrel"' "$following" | cut -d: -f1)
    o_r=$(grep -n '"query": "o/r"' "$following" | cut -d: -f1)
    [[ -n $kestrel && -n $o_r ]] && ((kestrel < o_r))
}
qv_poll 10 reordered || qv_fail "the new order of the followed items is not in following.json"
echo "ok: followed items reordered"

xdotool mousemove $((X + 110)) $((Y + 373)) click 1
searched() {
    grep -q '"title": "kestrel @ 4.2.0"' "$following" &&
        grep -q '"Last 365 days": 1673134.0' "$following"
}
qv_poll 20 searched || qv_fail "the history row's search did not reach the faked npm"
qv_shot sidebar
reordered || qv_fail "the search lost the order of the followed items"
tr -d ' \n' <"$data/history.json" | grep -q '"entries":\[{"kind":"Package","query":"kestrel"' ||
    qv_fail "the search again is not first in history.json"
echo "ok: a history row searched again"
