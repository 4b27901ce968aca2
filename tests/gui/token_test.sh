#!/usr/bin/env bash
# The token page of the running program, end to end: a token pasted into the page is checked
# against the faked GitHub (with-fake-services.sh), shown as connected and kept in a private
# keyring (its own D-Bus session and gnome-keyring); "Remove token" deletes it again. Needs
# root for the namespace.
#
#   tests/gui/token_test.sh BUILD_DIR BINARY TOKEN_CHECK
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "$1")
binary=$(realpath "$2")
token_check=$(realpath "$3")

case ${QV_TOKEN_STAGE:-} in
    "")
        export QV_TOKEN_STAGE=session
        exec "$here/with-fake-services.sh" "$build" "$here/../fixtures/window/token_replies.json" \
            "$here/xsession.sh" --screen 1280x900 "$0" "$@"
        ;;
    session)
        # The keyring daemon takes its folders from the environment it starts in.
        scratch=$(mktemp -d /tmp/quorvane-token.XXXXXX)
        export HOME=$scratch/home XDG_DATA_HOME=$scratch/data XDG_CONFIG_HOME=$scratch/config
        export XDG_CACHE_HOME=$scratch/cache XDG_RUNTIME_DIR=$scratch/run QV_TOKEN_SCRATCH=$scratch
        mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
        chmod 700 "$XDG_RUNTIME_DIR"
        export QV_TOKEN_STAGE=window
        status=0
        dbus-run-session -- "$0" "$@" || status=$?
        rm -rf "$scratch"
        exit "$status"
        ;;
esac

scratch=$QV_TOKEN_SCRATCH
unset GITHUB_TOKEN
printf %s quorvane-test-keyring |
    gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
keyring=$!

# shellcheck source=xdriver.sh
source "$here/xdriver.sh"
trap 'qv_stop; rm -f "$QV_LOG"; kill $keyring 2>/dev/null; wait $keyring 2>/dev/null || true' EXIT

# Asked before the daemon owns its name, the bus would start another, locked one.
keyring_up() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
        grep -q "boolean true"
}
qv_poll 20 keyring_up || qv_fail "the test keyring did not come up"

shoot() { import -window root "$scratch/screen.png"; }
# Pixels of exactly the colour $1 in the rectangle W H X Y of the screen.
colour_count() {
    shoot
    convert "$scratch/screen.png" -crop "$2x$3+$4+$5" +repage -fill black +opaque "$1" \
        -fill white -opaque "$1" -format '%[fx:int(mean*w*h+0.5)]' info:
}
# Pixels of plainly green ink, smoothed text edges included, in the rectangle W H X Y.
green_count() {
    shoot
    convert "$scratch/screen.png" -crop "$1x$2+$3+$4" +repage -fx 'g - r > 0.3 ? 1 : 0' \
        -format '%[fx:int(mean*w*h+0.5)]' info:
}

qv_start "$binary"
token=ghp_smokeTestToken0123456789

# "Following (0)" leaves the search page, so no sub bar; then the side panel's menu: its fourth
# row (the token row, 30 high with 2 between rows after 4 + 6 from the panel's top at 40) has
# its middle at 161.
xdotool mousemove $((X + 220)) $((Y + 20)) click 1
xdotool mousemove $((X + 21)) $((Y + 20)) click 1
xdotool mousemove $((X + 100)) $((Y + 161))
row_hovered() { (($(colour_count '#232323' 10 6 $((X + 190)) $((Y + 158))) > 0)); }
qv_poll 5 row_hovered || qv_fail "the side panel's token row does not show under the pointer"
xdotool click 1
# The menu closes again, so the page starts at the panel's margin of 24.
xdotool mousemove $((X + 21)) $((Y + 20)) click 1

# The page: the paste field's middle at (150, 267); the status at the right end of the GitHub
# card's first line (y 115 to 135, up to x 565); "Remove token" at (200, 231) once connected.
connected_look() { (($(green_count 200 20 $((X + 365)) $((Y + 115))) > 10)); }
xdotool mousemove $((X + 150)) $((Y + 267)) click 1
sleep 0.2
xdotool type --delay 20 "$token"
xdotool key Return
kept() { "$token_check" "$token"; }
qv_poll 20 kept || qv_fail "the token is not in the keyring"
qv_poll 10 connected_look || qv_fail "the page does not show the token as added"
qv_shot token_added
echo "ok: the token was checked, shown as added and kept in the keyring"

xdotool mousemove $((X + 200)) $((Y + 231)) click 1
removed() {
    local status=0
    "$token_check" "$token" || status=$?
    ((status == 2))
}
qv_poll 10 removed || qv_fail "Remove token left the token in the keyring"
not_connected() { ! connected_look; }
qv_poll 10 not_connected || qv_fail "the page still shows a token"
qv_shot token_removed
echo "ok: the token is removed from the keyring and the page"
