#!/usr/bin/env bash
# Measures the window under Xvfb and jwm: the time from start until the window shows (the
# shell maps it right after drawing its first frame), the resident memory after start, and the
# CPU use of the idle window over 10 seconds, first as it starts and then with the query field
# focused by a click, its caret blinking (target for both: under 1 % of one core). The program
# starts on an empty data folder with no token and no keyring, as on a first start, so that
# nothing is fetched.
#
#   bench/window_idle.sh [BINARY] [RUNS]     (default build/quorvane, 5 runs)
#
# The start time is found by polling for the visible window, so it is exact to a few
# milliseconds (one xdotool call). CPU time comes from /proc/PID/stat in clock ticks.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
binary=${1:-$here/../build/quorvane}
runs=${2:-5}
if [[ -z ${DISPLAY:-} ]]; then
    exec "$here/../tests/gui/xsession.sh" "$0" "$binary" "$runs"
fi

scratch=$(mktemp -d /tmp/quorvane-idle.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
export HOME=$scratch/home XDG_DATA_HOME=$scratch/data XDG_CONFIG_HOME=$scratch/config
export XDG_CACHE_HOME=$scratch/cache DBUS_SESSION_BUS_ADDRESS=unix:path=$scratch/no-bus
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
unset GITHUB_TOKEN

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
now_ms() { date +%s%3N; }

for ((run = 1; run <= runs; run++)); do
    start=$(now_ms)
    "$binary" >/dev/null 2>&1 &
    pid=$!
    until xdotool search --onlyvisible --pid "$pid" --name '^Quorvane$' >/dev/null 2>&1; do
        kill -0 "$pid" 2>/dev/null || { echo "the program ended before showing a window" >&2; exit 1; }
        (($(now_ms) - start < 30000)) || { echo "no window within 30 s" >&2; exit 1; }
    done
    shown=$(now_ms)
    sleep 2  # let the start-up frames and the window manager's events pass
    rss_kb=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")
    before=$(cpu_ticks "$pid")
    sleep 10
    after=$(cpu_ticks "$pid")
    # The query field sits in the title bar right of the mode buttons (the window opens
    # 1100 wide, so the bar is not compact); the pointer then leaves the window.
    wid=$(xdotool search --onlyvisible --pid "$pid" --name '^Quorvane$' | head -n 1)
    xdotool mousemove --window "$wid" 650 20 click 1
    sleep 0.3
    xdotool mousemove 1590 990
    sleep 2
    focused_before=$(cpu_ticks "$pid")
    sleep 10
    focused_after=$(cpu_ticks "$pid")
    kill "$pid"
    wait "$pid" || true
    awk -v run="$run" -v first="$((shown - start))" -v rss="$rss_kb" \
        -v used="$((after - before))" -v focused="$((focused_after - focused_before))" \
        -v hz="$ticks" 'BEGIN {
            printf "run %d: first frame shown after %d ms, VmRSS %.1f MiB, idle CPU %.2f %% of one core (%d ticks in 10 s), with the query field focused %.2f %% (%d ticks)\n",
                run, first, rss / 1024, used / hz / 10 * 100, used, focused / hz / 10 * 100, focused
        }'
done
