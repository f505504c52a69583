#!/bin/sh
# Runs a program on a private virtual display and session bus, with home and XDG folders in a
# temporary folder, so that nothing of the machine's own desktop or settings takes part.
set -eu
root=$(mktemp -d "${TMPDIR:-/tmp}/nuvik-gui.XXXXXX")
trap 'rm -rf "$root"' EXIT INT TERM
for d in home config cache data state runtime; do
  mkdir -p "$root/$d"
done
chmod 700 "$root/runtime"
export HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_CACHE_HOME="$root/cache" \
  XDG_DATA_HOME="$root/data" XDG_STATE_HOME="$root/state" XDG_RUNTIME_DIR="$root/runtime"
export NO_AT_BRIDGE=1 GDK_BACKEND=x11 WEBKIT_DISABLE_COMPOSITING_MODE=1
unset WAYLAND_DISPLAY
status=0
dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24" "$@" || status=$?
exit "$status"
