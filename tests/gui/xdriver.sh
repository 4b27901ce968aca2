# Helpers for driving the real program inside tests/gui/xsession.sh; source this file.
# Everything waits by polling with a time limit, never by a fixed sleep, so that a slow
# machine only makes a test slower.
#
#   qv_start BINARY [ARGS]   start the program, wait until its window shows (QV_PID, QV_WID)
#   qv_geometry              read the window's X, Y, W, H (inner size, screen position)
#   qv_poll SECONDS CMD...   retry CMD every 50 ms until it succeeds or time runs out
#   qv_drag X Y DX DY CHECK  press at (X, Y), drag by (DX, DY) until CHECK holds, release
#   qv_wait_exit SECONDS     wait for the program to end; its status in QV_STATUS
#   qv_stop                  end the program if it still runs
#   qv_shot NAME             screenshot of the whole screen into $QV_SHOT_DIR, when set

QV_TIME_LIMIT=${QV_TIME_LIMIT:-20}
QV_PID=
QV_WID=
QV_STATUS=
QV_LOG=$(mktemp /tmp/quorvane-app.XXXXXX)

qv_fail() {
    echo "FAIL: $*" >&2
    if [[ -s $QV_LOG ]]; then
        echo "--- program output:" >&2
        cat "$QV_LOG" >&2
    fi
    qv_shot failure || true
    qv_stop
    exit 1
}

qv_poll() {
    local limit=$1
    shift
    local deadline=$((SECONDS + limit))
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.05
    done
}

qv_alive() { [[ -n $QV_PID ]] && kill -0 "$QV_PID" 2>/dev/null; }

qv_find_window() {
    qv_alive || qv_fail "the program ended before showing its window"
    QV_WID=$(xdotool search --onlyvisible --pid "$QV_PID" --name '^Quorvane$' 2>/dev/null |
        head -n 1) || true
    [[ -n $QV_WID ]]
}

qv_start() {
    "$@" >"$QV_LOG" 2>&1 &
    QV_PID=$!
    qv_poll "$QV_TIME_LIMIT" qv_find_window || qv_fail "no window within ${QV_TIME_LIMIT}s"
    qv_geometry
}

qv_geometry() {
    local line
    X= Y= W= H=
    while IFS= read -r line; do
        case $line in
            X=*) X=${line#X=} ;;
            Y=*) Y=${line#Y=} ;;
            WIDTH=*) W=${line#WIDTH=} ;;
            HEIGHT=*) H=${line#HEIGHT=} ;;
        esac
    done < <(xdotool getwindowgeometry --shell "$QV_WID" 2>/dev/null)
    [[ -n $X && -n $Y && -n $W && -n $H ]]
}

# True when |$1 - $2| <= $3.
qv_near() {
    local d=$(($1 - $2))
    ((d < 0)) && d=$((-d))
    ((d <= $3))
}

# Presses at (X, Y), moves the pointer by (DX, DY) and keeps nudging it there until CHECK
# holds; then releases. The window manager takes the pointer over only after the program has
# seen the drag start, so motion sent before that is lost: the nudging sends more.
qv_drag() {
    local x=$1 y=$2 dx=$3 dy=$4
    shift 4
    xdotool mousemove "$x" "$y"
    xdotool mousedown 1
    # Past ImGui's drag threshold, so that the program starts the drag.
    xdotool mousemove "$((x + dx / 10))" "$((y + dy / 10))"
    local i=0
    nudge() {
        i=$((i + 1))
        xdotool mousemove "$((x + dx + i % 2))" "$((y + dy))"
        qv_geometry && "$@"
    }
    local held=ok
    qv_poll "$QV_TIME_LIMIT" nudge "$@" || held=
    xdotool mousemove "$((x + dx))" "$((y + dy))"
    xdotool mouseup 1
    [[ -n $held ]]
}

qv_wait_exit() {
    qv_poll "$1" eval '! qv_alive' || return 1
    QV_STATUS=0
    wait "$QV_PID" || QV_STATUS=$?
    QV_PID=
}

qv_stop() {
    if qv_alive; then
        kill "$QV_PID" 2>/dev/null || true
        qv_wait_exit 10 || { kill -KILL "$QV_PID" 2>/dev/null; wait "$QV_PID" 2>/dev/null; }
    fi
    QV_PID=
}

qv_shot() {
    [[ -n ${QV_SHOT_DIR:-} ]] || return 0
    mkdir -p "$QV_SHOT_DIR"
    import -window root "$QV_SHOT_DIR/$1.png"
}
