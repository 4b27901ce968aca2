# The world of a window test against the faked services; source this file.
#
#   qv_fake_world BUILD_DIR REPLIES SCRIPT [ARGS]
#       runs SCRIPT again inside a private namespace where the services are faked on loopback
#       with REPLIES (with-fake-services.sh), in an X session of 1280 x 900 (xsession.sh);
#       returns at once when already inside
#   qv_scratch_home NAME
#       a private HOME and data folder under $scratch, with no keyring and no token
#   qv_start_window BINARY
#       the window driver (xdriver.sh) loaded and BINARY started; at exit the program is
#       stopped and its log and $scratch removed

qv_fake_world() {
    [[ -n ${QV_IN_FAKE_WORLD:-} ]] && return 0
    local gui build=$1 replies=$2
    shift 2
    gui=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
    export QV_IN_FAKE_WORLD=1
    exec "$gui/with-fake-services.sh" "$build" "$replies" "$gui/xsession.sh" --screen 1280x900 "$@"
}

qv_scratch_home() {
    scratch=$(mktemp -d "/tmp/quorvane-$1.XXXXXX")
    export HOME=$scratch/home XDG_DATA_HOME=$scratch/data
    export DBUS_SESSION_BUS_ADDRESS=unix:path=$scratch/no-bus
    mkdir -p "$HOME" "$XDG_DATA_HOME"
    unset GITHUB_TOKEN
}

qv_start_window() {
    # shellcheck source=xdriver.sh
    source "$(dirname "${BASH_SOURCE[0]}")/xdriver.sh"
    trap 'qv_stop; rm -f "$QV_LOG"; rm -rf "$scratch"' EXIT
    qv_start "$1"
}
