#!/usr/bin/env bash
# Smoke tests of the real program. Every scenario but no_display runs inside its own X session
# (this script starts tests/gui/xsession.sh itself when DISPLAY is not set).
#
#   tests/gui/smoke_test.sh SCENARIO BINARY
#
# Scenarios: move, maximise, resize, close, no_display. Set QV_SHOT_DIR to keep screenshots.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
scenario=${1:?scenario}
binary=${2:?binary}

# The program starts on nothing of the user's: no data folder, no token in the environment and
# no session bus, so no keyring, so its first frames have nothing to refresh or check and
# nothing leaves the machine. No test here types a search.
scratch=$(mktemp -d /tmp/quorvane-smoke.XXXXXX)
export HOME=$scratch/home XDG_DATA_HOME=$scratch/data XDG_CONFIG_HOME=$scratch/config
export XDG_CACHE_HOME=$scratch/cache DBUS_SESSION_BUS_ADDRESS=unix:path=$scratch/no-bus
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
unset GITHUB_TOKEN

if [[ $scenario == no_display ]]; then
    # No display at all: one line "Error: ..." on standard error and status 1, not a window
    # that nobody can see.
    status=0
    err=$(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$binary" 2>&1 >/dev/null) ||
        status=$?
    [[ $status == 1 ]] || { echo "FAIL: exit status $status, expected 1" >&2; exit 1; }
    [[ $err == "Error: "?* ]] || { echo "FAIL: standard error was: $err" >&2; exit 1; }
    (($(printf '%s\n' "$err" | wc -l) == 1)) || { echo "FAIL: more than one line: $err" >&2; exit 1; }
    rm -rf "$scratch"
    echo "ok: $err"
    exit 0
fi

if [[ -z ${DISPLAY:-} ]]; then
    rm -rf "$scratch"
    exec "$here/xsession.sh" --screen 1600x1000 "$0" "$@"
fi

# shellcheck source=xdriver.sh
source "$here/xdriver.sh"
trap 'qv_stop; rm -f "$QV_LOG"; rm -rf "$scratch"' EXIT

screen_w=1600
screen_h=1000
bar_y=20  # the middle of the 40-point title bar
# An empty part of the bar at any width: between the end of the search area (188 from the right
# edge) and the settings button (172 from it).
empty_x() { echo $((X + W - 180)); }

is_maximised() { ((X == 0 && Y == 0 && W == screen_w && H == screen_h)); }
is_restored() { ((W == w0 && H == h0)); }
geometry_holds() { qv_geometry && "$@"; }

double_click_title() {
    xdotool mousemove "$(empty_x)" "$((Y + bar_y))"
    xdotool click --repeat 2 --delay 80 1
}

qv_start "$binary"
x0=$X y0=$Y w0=$W h0=$H
((w0 == 1100 && h0 == 800)) || qv_fail "the window opened at ${W}x${H}, not 1100x800"
icon=$(xprop -id "$QV_WID" -f _NET_WM_ICON 32c _NET_WM_ICON)
[[ ${icon:0:40} == *"= 256, 256, "* ]] || qv_fail "the window has no 256 x 256 icon: ${icon:0:40}"

case $scenario in
    move)
        # The point grabbed stays under the pointer.
        moved() { qv_near "$X" "$((x0 - 200))" 2 && qv_near "$Y" "$((y0 + 90))" 2; }
        qv_drag "$(empty_x)" "$((y0 + bar_y))" -200 90 moved ||
            qv_fail "dragging the title bar did not move the window (now at $X,$Y)"
        qv_poll 5 geometry_holds moved || qv_fail "the window did not stay where it was dropped"
        ((W == w0 && H == h0)) || qv_fail "moving changed the size to ${W}x${H}"
        qv_shot moved
        # The release went to the window manager; the program must still take the next click.
        double_click_title
        qv_poll "$QV_TIME_LIMIT" geometry_holds is_maximised ||
            qv_fail "after a move, a double-click did not maximise (${W}x${H} at $X,$Y)"
        ;;
    maximise)
        double_click_title
        qv_poll "$QV_TIME_LIMIT" geometry_holds is_maximised ||
            qv_fail "a double-click did not maximise (${W}x${H} at $X,$Y)"
        qv_shot maximised
        double_click_title
        qv_poll "$QV_TIME_LIMIT" geometry_holds is_restored ||
            qv_fail "a second double-click did not restore (${W}x${H})"
        ;;
    resize)
        # The east edge, 2 points inside the window: wider by 150.
        wider() { qv_near "$W" "$((w0 + 150))" 12 && ((H == h0 && X == x0)); }
        qv_drag "$((x0 + w0 - 2))" "$((y0 + 400))" 150 0 wider ||
            qv_fail "dragging the east edge did not widen the window (${W}x${H})"
        qv_poll 5 geometry_holds wider || qv_fail "the new width did not hold (${W}x${H})"
        # The top edge, within the title bar and above a tab: a resize upwards, not a move.
        w1=$W y1=$Y h1=$H
        taller() { qv_near "$H" "$((h1 + 60))" 12 && qv_near "$Y" "$((y1 - 60))" 12 && ((W == w1)); }
        qv_drag "$((x0 + 300))" "$((y1 + 2))" 0 -60 taller ||
            qv_fail "dragging the top edge did not resize upwards (${W}x${H} at $X,$Y)"
        # The south-east corner, dragged far inwards: the window stops at 680 x 480.
        smallest() { ((W == 680 && H == 480)); }
        qv_geometry
        qv_drag "$((X + W - 2))" "$((Y + H - 2))" -900 -700 smallest ||
            qv_fail "a corner drag inwards did not stop at 680x480 (${W}x${H})"
        qv_poll 5 geometry_holds smallest || qv_fail "the smallest size did not hold (${W}x${H})"
        qv_shot smallest
        ;;
    close)
        xdotool mousemove "$((X + W - 23))" "$((Y + bar_y))"
        xdotool click 1
        qv_wait_exit "$QV_TIME_LIMIT" || qv_fail "the close button did not end the program"
        ((QV_STATUS == 0)) || qv_fail "the program exited with $QV_STATUS after the close button"
        ;;
    *)
        echo "unknown scenario: $scenario" >&2
        exit 2
        ;;
esac
echo "ok: $scenario"
