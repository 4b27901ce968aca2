#!/usr/bin/env bash
# The settings window of the running program, end to end: a swatch recolours the window and is
# saved to settings.json, and the two task buttons add and remove the hourly snapshot entry on
# a private crontab (the real crontab command, its spool folder bound over in a private mount
# namespace, so the user's own table is never touched). Needs root for the namespace.
#
#   tests/gui/settings_test.sh BINARY
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
binary=$(realpath "$1")
spool_dir=/var/spool/cron/crontabs

if [[ -z ${QV_SETTINGS_INNER:-} ]]; then
    if [[ $(id -u) -ne 0 ]]; then
        echo "skipped: needs root for a private crontab" >&2
        exit 77
    fi
    [[ -d $spool_dir ]] || { echo "FAIL: no crontab spool at $spool_dir (is cron installed?)" >&2; exit 1; }
    export QV_SETTINGS_INNER=1
    exec unshare -m -- "$here/xsession.sh" --screen 1280x900 "$0" "$@"
fi

scratch=$(mktemp -d /tmp/quorvane-settings.XXXXXX)
mkdir "$scratch/spool"
mount --bind "$scratch/spool" "$spool_dir"
export HOME=$scratch/home XDG_DATA_HOME=$scratch/data
export DBUS_SESSION_BUS_ADDRESS=unix:path=$scratch/no-bus
mkdir -p "$HOME" "$XDG_DATA_HOME"
unset GITHUB_TOKEN

# shellcheck source=xdriver.sh
source "$here/xdriver.sh"
trap 'qv_stop; rm -f "$QV_LOG"; umount "$spool_dir" 2>/dev/null || true; rm -rf "$scratch"' EXIT
qv_start "$binary"

# The colour of one pixel of the screen as RRGGBB.
pixel() {
    import -window root "$scratch/screen.png"
    convert "$scratch/screen.png" -format '%[hex:p{'"$1,$2"'}]' info: | cut -c1-6
}
# An empty part of the title bar at any width (see smoke_test.sh).
bar_x=$((X + W - 180)) bar_y=$((Y + 20))

# The settings button of the title bar, 159 from the right edge. The window opens at the
# toolkit's place for a new window, (60, 60): its swatches lie on the line at 149, the first
# centred at 93 and each 34 further; the task buttons on the line at 223.
xdotool mousemove $((X + W - 159)) $((Y + 20)) click 1
settings=$XDG_DATA_HOME/Quorvane/settings.json
blue_saved() { tr -d ' \n' <"$settings" 2>/dev/null | grep -q '"accent":\[77,141,255\]'; }
click_blue() {
    xdotool mousemove $((X + 127)) $((Y + 149)) click 1
    sleep 0.2
    blue_saved
}
[[ $(pixel "$bar_x" "$bar_y") == 151515 ]] || qv_fail "the title bar is not the default accent's"
qv_poll 20 click_blue || qv_fail "the blue swatch was not saved to settings.json"
xdotool mousemove $((X + W / 2)) $((Y + H - 40))
blue_bar() { [[ $(pixel "$bar_x" "$bar_y") == 0A0A0B ]]; }
qv_poll 10 blue_bar || qv_fail "the window was not recoloured in the blue accent's tones"
qv_shot settings
echo "ok: the blue accent is applied and saved"

ours() { crontab -l 2>/dev/null | grep -F '# quorvane task: Quorvane daily snapshot'; }
xdotool mousemove $((X + 150)) $((Y + 223)) click 1
qv_poll 10 ours >/dev/null || qv_fail "Enable background task added no crontab entry"
line=$(ours)
[[ $line == *"'$binary'"* && $line == *"--snapshot"* ]] ||
    qv_fail "the entry does not run $binary with --snapshot: $line"
(($(ours | wc -l) == 1)) || qv_fail "more than one entry: $(ours)"
echo "ok: the task entry is there: $line"

gone() { ! ours >/dev/null; }
xdotool mousemove $((X + 290)) $((Y + 223)) click 1
qv_poll 10 gone || qv_fail "Remove task left the entry: $(ours)"
echo "ok: the task entry is gone"
