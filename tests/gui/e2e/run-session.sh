#!/bin/sh
# Runs a command in a throw-away desktop: a private session bus, a virtual X display, the openbox
# window manager and the tint2 panel (a tray host), with HOME and the XDG folders in a fresh
# temporary folder so that nothing of the machine or the user is read or changed.
set -eu
if [ "$#" -lt 1 ]; then
    echo "usage: $0 command [arguments...]" >&2
    exit 2
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/nuvik-e2e.XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
mkdir -p "$scratch/config" "$scratch/data" "$scratch/cache" "$scratch/state" "$scratch/runtime"
chmod 700 "$scratch/runtime"
export HOME="$scratch" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" \
    XDG_CACHE_HOME="$scratch/cache" XDG_STATE_HOME="$scratch/state" \
    XDG_RUNTIME_DIR="$scratch/runtime" NO_AT_BRIDGE=1 GTK_A11Y=none GDK_BACKEND=x11 \
    NUVIK_E2E_SCRATCH="$scratch"
unset WAYLAND_DISPLAY DISPLAY
here=$(cd "$(dirname "$0")" && pwd)
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" "$here/with-desktop.sh" "$@"
