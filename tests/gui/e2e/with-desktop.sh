#!/bin/sh
# Inside the virtual display: starts the window manager and the panel (not when NUVIK_E2E_NO_TRAY
# is 1: a desktop without any tray host), runs the command, and stops both again.
set -u
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
i=0
while [ $i -lt 50 ] && ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window; do
    sleep 0.1
    i=$((i + 1))
done
panel=
if [ "${NUVIK_E2E_NO_TRAY:-0}" != 1 ]; then
    tint2 >/dev/null 2>&1 &
    panel=$!
    sleep 1
fi
"$@"
status=$?
kill $panel "$wm" 2>/dev/null
wait 2>/dev/null
exit $status
