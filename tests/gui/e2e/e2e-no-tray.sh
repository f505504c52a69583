#!/bin/bash
# Without any tray host: the client window keeps a taskbar entry and offers the tray's commands in
# its own menu; exit works from there. Run inside tests/gui/virtual-session.sh --wm (no tray host).
#   e2e-no-tray.sh BUILD_DIR
set -uo pipefail
build_dir=$1
scratch=${NUVIK_E2E_SCRATCH:?run inside tests/gui/virtual-session.sh}
prog="$scratch/prog"
failures=0
log() { echo "[e2e] $*"; }
fail() { echo "[e2e] FAIL: $*"; failures=$((failures + 1)); }
check() { if eval "$2"; then log "ok: $1"; else fail "$1"; fi; }
now_ms() { date +%s%3N; }
wait_for() {
    local deadline=$(($(now_ms) + $1 * 1000)); shift
    while [ "$(now_ms)" -lt "$deadline" ]; do "$@" && return 0; sleep 0.1; done
    return 1
}
window_of() {
    local w
    for w in $(xdotool search --onlyvisible --class Nuvik 2>/dev/null); do
        xprop -id "$w" WM_WINDOW_ROLE 2>/dev/null | grep -q "\"$1\"" && echo "$w" && return 0
    done
    return 1
}
log_has() { grep -qF -- "$1" "$prog"/logs/*.log 2>/dev/null; }

cmake --install "$build_dir" --prefix "$prog" >/dev/null || exit 1
"$prog/Nuvik" >"$scratch/nuvik.out" 2>&1 &
pid=$!
check "client window shows" "wait_for 10 window_of frmClient >/dev/null"
check "no tray host logged" "wait_for 6 log_has 'No tray host: the client window keeps a taskbar entry'"
client=$(window_of frmClient)
check "client window has a taskbar entry" \
    "wait_for 3 bash -c \"! xprop -id $client _NET_WM_STATE | grep -q SKIP_TASKBAR\""
# The menu button sits at the window's top-left; signed out, its items are About, sign-in, exit.
xdotool mousemove --window "$client" 20 12 click 1
sleep 0.7
xdotool key Down Down Down Return
check "exit from the window's menu ends the program" "wait_for 10 bash -c '! kill -0 $pid 2>/dev/null'"
wait "$pid"
rc=$?
check "exit status 0 ($rc)" "[ $rc -eq 0 ]"

# The application's "quit" action (what the updater calls) and SIGTERM end it the same way.
"$prog/Nuvik" >>"$scratch/nuvik.out" 2>&1 &
pid=$!
wait_for 10 window_of frmClient >/dev/null
gdbus call --session --dest org.zr.Nuvik --object-path /org/zr/Nuvik \
    --method org.gtk.Actions.Activate quit '[]' '{}' >/dev/null
wait "$pid"
rc=$?
check "quit action ends the program with 0 ($rc)" "[ $rc -eq 0 ]"
"$prog/Nuvik" >>"$scratch/nuvik.out" 2>&1 &
pid=$!
wait_for 10 window_of frmClient >/dev/null
kill -TERM "$pid"
wait "$pid"
rc=$?
check "SIGTERM ends the program with 0 ($rc)" "[ $rc -eq 0 ]"
if [ "$failures" -ne 0 ]; then
    cat "$scratch/nuvik.out" "$prog"/logs/*.log 2>/dev/null
    kill "$pid" 2>/dev/null
    exit 1
fi
log "all checks passed"
