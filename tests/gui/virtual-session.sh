#!/usr/bin/env bash
# shellcheck disable=SC2317  # functions that run from traps or as wait conditions
# Runs a command on a throw-away desktop and ends the desktop again:
#   virtual-session.sh [--wm] [--tray] [--screen WxH] [--] COMMAND [ARGUMENTS...]
# The desktop is an Xvfb display on a display number Xvfb picks itself (so parallel runs never
# race for one), a private session bus, with --wm the openbox window manager and with --tray also
# the tint2 panel as a tray host (--tray implies --wm). HOME and the XDG folders point into a fresh
# temporary folder, so nothing of the machine's or the user's own settings is read or changed; the
# folder is exported as NUVIK_DESKTOP_SCRATCH (and NUVIK_E2E_SCRATCH, which the desktop tests read)
# and removed at the end. Exits with the command's status, or 125 when the desktop did not come up.
set -uo pipefail

usage() { echo "usage: $0 [--wm] [--tray] [--screen WxH] [--] command [arguments...]" >&2; exit 2; }

with_wm=0
with_tray=0
screen=1280x1024
while [ $# -gt 0 ]; do
    case $1 in
    --wm) with_wm=1 ;;
    --tray) with_wm=1 with_tray=1 ;;
    --screen) [ $# -ge 2 ] || usage; screen=$2; shift ;;
    --) shift; break ;;
    -*) usage ;;
    *) break ;;
    esac
    shift
done
[ $# -ge 1 ] || usage

say() { echo "virtual-session: $*" >&2; }
for program in Xvfb dbus-daemon; do
    command -v "$program" >/dev/null || { say "$program is not installed"; exit 125; }
done
[ $with_wm = 0 ] || command -v openbox >/dev/null || { say "openbox is not installed"; exit 125; }
[ $with_tray = 0 ] || command -v tint2 >/dev/null || { say "tint2 is not installed"; exit 125; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/nuvik-desktop.XXXXXX")
xvfb_pid='' bus_pid='' wm_pid='' tray_pid='' command_pid=''

# Ends what this script started, newest first, and removes the scratch folder.
finish() {
    local pid
    for pid in $command_pid $tray_pid $wm_pid $bus_pid $xvfb_pid; do
        kill "$pid" 2>/dev/null
    done
    for pid in $command_pid $tray_pid $wm_pid $bus_pid $xvfb_pid; do
        wait "$pid" 2>/dev/null
    done
    rm -rf "$scratch"
}
trap finish EXIT
# A signal reaches the command first; the desktop ends after it.
on_signal() {
    [ -n "$command_pid" ] && kill -"$1" "$command_pid" 2>/dev/null
    exit $((128 + $2))
}
trap 'on_signal TERM 15' TERM
trap 'on_signal INT 2' INT
trap 'on_signal HUP 1' HUP

mkdir -p "$scratch/home" "$scratch/config" "$scratch/data" "$scratch/cache" "$scratch/state" \
    "$scratch/runtime"
chmod 700 "$scratch/runtime"
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" \
    XDG_CACHE_HOME="$scratch/cache" XDG_STATE_HOME="$scratch/state" \
    XDG_RUNTIME_DIR="$scratch/runtime" NUVIK_DESKTOP_SCRATCH="$scratch" NUVIK_E2E_SCRATCH="$scratch" \
    NO_AT_BRIDGE=1 GTK_A11Y=none GDK_BACKEND=x11 WEBKIT_DISABLE_COMPOSITING_MODE=1
unset WAYLAND_DISPLAY DISPLAY DBUS_SESSION_BUS_ADDRESS

# wait_until SECONDS COMMAND...: true as soon as COMMAND succeeds.
wait_until() {
    local tries=$(($1 * 10))
    shift
    while [ $tries -gt 0 ]; do
        "$@" && return 0
        sleep 0.1
        tries=$((tries - 1))
    done
    return 1
}

# Xvfb writes the display number it took to the -displayfd descriptor once it accepts clients.
Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp -noreset 3>"$scratch/display" >"$scratch/xvfb.log" 2>&1 &
xvfb_pid=$!
display_ready() { grep -q '^[0-9][0-9]*$' "$scratch/display" 2>/dev/null; }
if ! wait_until 20 display_ready; then
    say "Xvfb did not start: $(tail -1 "$scratch/xvfb.log" 2>/dev/null)"
    exit 125
fi
DISPLAY=":$(cat "$scratch/display")"
export DISPLAY

bus_info=$(dbus-daemon --session --fork --nopidfile --address="unix:path=$scratch/runtime/bus" \
    --print-pid 2>&1) || { say "the session bus did not start: $bus_info"; exit 125; }
bus_pid=$bus_info
export DBUS_SESSION_BUS_ADDRESS="unix:path=$scratch/runtime/bus"

if [ $with_wm = 1 ]; then
    openbox --sm-disable >"$scratch/openbox.log" 2>&1 &
    wm_pid=$!
    wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window; }
    if command -v xprop >/dev/null && ! wait_until 30 wm_ready; then
        say "the window manager did not start"
        exit 125
    fi
fi
if [ $with_tray = 1 ]; then
    tint2 >"$scratch/tint2.log" 2>&1 &
    tray_pid=$!
    # The panel owns the tray selection once its window is up.
    tray_ready() { xdotool search --class tint2 >/dev/null 2>&1; }
    if command -v xdotool >/dev/null; then
        # A loaded machine can take a while; the command itself checks for what it needs.
        wait_until 30 tray_ready || say "the tray host is not up after 30 s; going on"
        sleep 0.3
    else
        sleep 1
    fi
fi

# A command started in the background would ignore SIGINT (and could not even trap it), so it gets
# the default back: Ctrl+C and the forwarded SIGINT reach it as in a terminal.
env --default-signal=INT,QUIT "$@" &
command_pid=$!
wait "$command_pid"
status=$?
command_pid=
exit "$status"
