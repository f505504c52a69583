#!/bin/sh
# Runs a GUI test program on a private session bus and a virtual X display, with HOME and the XDG
# folders in a fresh temporary folder so that no setting of the machine or the user is read.
set -eu
if [ "$#" -lt 1 ]; then
    echo "usage: $0 program [arguments...]" >&2
    exit 2
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/nuvik-gui.XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
mkdir -p "$scratch/config" "$scratch/data" "$scratch/cache" "$scratch/state" "$scratch/runtime"
chmod 700 "$scratch/runtime"
export HOME="$scratch" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" \
    XDG_CACHE_HOME="$scratch/cache" XDG_STATE_HOME="$scratch/state" \
    XDG_RUNTIME_DIR="$scratch/runtime" NO_AT_BRIDGE=1 GTK_A11Y=none GDK_BACKEND=x11
unset WAYLAND_DISPLAY DISPLAY
dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
