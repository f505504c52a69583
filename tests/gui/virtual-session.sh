#!/bin/sh
# Runs a command on a throw-away desktop: a private session bus, a virtual X display and, on
# request, the openbox window manager and the tint2 panel (a tray host). HOME and the XDG folders
# point into a fresh temporary folder, so nothing of the machine's or the user's own desktop,
# settings or autostart folder is read or changed. Every GUI test runs through this script.
#
#   virtual-session.sh [--wm] [--tray] [--screen WxH] [--] command [arguments...]
#
# --tray implies --wm. The temporary folder is in NUVIK_E2E_SCRATCH for the command.
set -eu
usage() {
    echo "usage: $0 [--wm] [--tray] [--screen WxH] [--] command [arguments...]" >&2
    exit 2
}

if [ "${NUVIK_VIRTUAL_SESSION_INNER:-}" = 1 ]; then
    # Inside the display: the window manager and the panel, the command, then both stopped again.
    unset NUVIK_VIRTUAL_SESSION_INNER
    wm= panel=
    if [ "$NUVIK_SESSION_WM" = 1 ]; then
        openbox --sm-disable >/dev/null 2>&1 &
        wm=$!
        i=0
        while [ $i -lt 50 ] && ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window; do
            sleep 0.1
            i=$((i + 1))
        done
    fi
    if [ "$NUVIK_SESSION_TRAY" = 1 ]; then
        tint2 >/dev/null 2>&1 &
        panel=$!
        sleep 1
    fi
    status=0
    "$@" || status=$?
    # shellcheck disable=SC2086
    kill $panel $wm 2>/dev/null || true
    wait 2>/dev/null || true
    exit "$status"
fi

wm=0 tray=0 screen=1280x1024
while [ "$#" -gt 0 ]; do
    case "$1" in
        --wm) wm=1 ;;
        --tray) wm=1 tray=1 ;;
        --screen) [ "$#" -ge 2 ] || usage; screen=$2; shift ;;
        --) shift; break ;;
        -*) usage ;;
        *) break ;;
    esac
    shift
done
[ "$#" -ge 1 ] || usage

scratch=$(mktemp -d "${TMPDIR:-/tmp}/nuvik-session.XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
mkdir -p "$scratch/config" "$scratch/data" "$scratch/cache" "$scratch/state" "$scratch/runtime"
chmod 700 "$scratch/runtime"
export HOME="$scratch" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" \
    XDG_CACHE_HOME="$scratch/cache" XDG_STATE_HOME="$scratch/state" \
    XDG_RUNTIME_DIR="$scratch/runtime" NO_AT_BRIDGE=1 GTK_A11Y=none GDK_BACKEND=x11 \
    WEBKIT_DISABLE_COMPOSITING_MODE=1 NUVIK_E2E_SCRATCH="$scratch" \
    NUVIK_SESSION_WM=$wm NUVIK_SESSION_TRAY=$tray NUVIK_VIRTUAL_SESSION_INNER=1
unset WAYLAND_DISPLAY DISPLAY
status=0
dbus-run-session -- xvfb-run -a -s "-screen 0 ${screen}x24" "$0" "$@" || status=$?
exit "$status"
