#!/usr/bin/env bash
# Runs a command inside a private X session: Xvfb on a free display with a window manager
# (jwm, or openbox when jwm is missing or does not come up), DISPLAY set for the command.
# Everything started here ends with the command, whose exit status this script returns.
#
#   tests/gui/xsession.sh [--screen WxH] [--no-wm] COMMAND [ARGS...]
#
# QV_WINDOW_MANAGERS (default "jwm openbox") names the managers to try, in order.
#
# The window manager matters: without one, a frameless window cannot be moved or resized and
# a maximise request changes nothing.
set -euo pipefail

screen=1600x1000
wm=yes
while (($#)); do
    case $1 in
        --screen) screen=$2; shift 2 ;;
        --no-wm) wm=no; shift ;;
        --) shift; break ;;
        *) break ;;
    esac
done
if (($# == 0)); then
    echo "usage: $0 [--screen WxH] [--no-wm] COMMAND [ARGS...]" >&2
    exit 2
fi

scratch=$(mktemp -d /tmp/quorvane-xsession.XXXXXX)
xvfb_pid=
wm_pid=
cleanup() {
    local pid
    for pid in $wm_pid $xvfb_pid; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in $wm_pid $xvfb_pid; do
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$scratch"
}
trap cleanup EXIT

# Polls a command every 50 ms until it succeeds or the time (in seconds) runs out. A status
# of 2 from the command means it never will, and ends the wait at once.
poll() {
    local limit=$1
    shift
    local deadline=$((SECONDS + limit)) rc
    while :; do
        rc=0
        "$@" || rc=$?
        ((rc == 0)) && return 0
        ((rc != 2 && SECONDS < deadline)) || return 1
        sleep 0.05
    done
}

# The display is chosen here, under a lock of ours held for the whole session. Xvfb's own
# choice (-displayfd alone) only sees the servers of its own network namespace and removes
# another server's socket file, so two sessions in different namespaces (the tests run
# several at once) could take one display and spoil each other's compiled keymap.
display_ready() {
    [[ -s $scratch/display ]] && return 0
    kill -0 "$xvfb_pid" 2>/dev/null || return 2
    return 1
}
display=
for ((n = 20; n < 400; n++)); do
    exec 9>"/tmp/.quorvane-display-$n.lock"
    if ! flock -n 9 || [[ -e /tmp/.X$n-lock ]]; then
        exec 9>&-
        continue
    fi
    # Xvfb writes the display's number once it accepts clients.
    Xvfb ":$n" -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp -noreset \
        3>"$scratch/display" 9>&- >"$scratch/xvfb.log" 2>&1 &
    xvfb_pid=$!
    if poll 30 display_ready; then
        display=$n
        break
    fi
    # Someone outside our sessions may have taken it in between; try the next one.
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=
    exec 9>&-
    if grep -q 'already active' "$scratch/xvfb.log"; then continue; fi
    echo "xsession: Xvfb did not start" >&2
    cat "$scratch/xvfb.log" >&2
    exit 1
done
if [[ -z $display ]]; then
    echo "xsession: no free display" >&2
    exit 1
fi
export DISPLAY=:$display
unset WAYLAND_DISPLAY

wm_ready() {
    kill -0 "$wm_pid" 2>/dev/null || return 2
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}
start_wm() {
    case $1 in
        # No tray and no desktops: the whole screen is the work area.
        jwm) printf '<?xml version="1.0"?>\n<JWM><FocusModel>click</FocusModel></JWM>\n' \
                 >"$scratch/jwmrc"
             jwm -f "$scratch/jwmrc" >"$scratch/wm.log" 2>&1 9>&- & ;;
        openbox) openbox --config-file /dev/null >"$scratch/wm.log" 2>&1 9>&- & ;;
    esac
    wm_pid=$!
    poll 20 wm_ready
}
if [[ $wm == yes ]]; then
    started=
    for candidate in ${QV_WINDOW_MANAGERS:-jwm openbox}; do
        command -v "$candidate" >/dev/null || continue
        if start_wm "$candidate"; then
            started=$candidate
            break
        fi
        kill "$wm_pid" 2>/dev/null || true
        wait "$wm_pid" 2>/dev/null || true
        wm_pid=
    done
    if [[ -z $started ]]; then
        echo "xsession: no window manager came up (tried ${QV_WINDOW_MANAGERS:-jwm openbox})" >&2
        [[ -f $scratch/wm.log ]] && cat "$scratch/wm.log" >&2
        exit 1
    fi
fi

status=0
"$@" 9>&- || status=$?
exit "$status"
