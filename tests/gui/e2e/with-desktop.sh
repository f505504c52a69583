#!/bin/sh
# Inside the virtual display: starts the window manager and the panel, runs the command, and
# stops both again.
set -u
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
i=0
while [ $i -lt 50 ] && ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window; do
    sleep 0.1
    i=$((i + 1))
done
tint2 >/dev/null 2>&1 &
panel=$!
sleep 1
"$@"
status=$?
kill "$panel" "$wm" 2>/dev/null
wait 2>/dev/null
exit $status
