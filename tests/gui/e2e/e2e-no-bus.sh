#!/bin/bash
# Without a session bus the program still runs once per user and display (a lock file): a second
# start shows its box and exits 0, "autoStart" is logged as a hand-over that cannot be made, and a
# crashed instance leaves no lock behind. Run inside tests/gui/virtual-session.sh --wm.
#   e2e-no-bus.sh BUILD_DIR
set -uo pipefail
build_dir=$1
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=e2e-lib.sh
. "$here/e2e-lib.sh"

# A bus address where nothing listens: the program finds no session bus.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$scratch/no-bus-here"

install_program
start_nuvik() { "$prog/Nuvik" >>"$scratch/nuvik.out" 2>&1 & nuvik_pid=$!; }
cleanup() { [ -n "${nuvik_pid:-}" ] && kill "$nuvik_pid" 2>/dev/null; wait 2>/dev/null; }
trap cleanup EXIT
box() { xdotool search --onlyvisible --name '^Nuvik$' 2>/dev/null | head -1 | grep -q .; }
client_windows() { xdotool search --onlyvisible --class Nuvik 2>/dev/null | while read -r w; do
    xprop -id "$w" WM_WINDOW_ROLE 2>/dev/null | grep -q '"frmClient"' && echo "$w"; done | wc -l; }
# Starts a second instance with the given arguments, answers its box; prints its exit status.
second_start() {
    "$prog/Nuvik" "$@" >>"$scratch/second.out" 2>&1 &
    local second=$! w
    if wait_for 15 box; then
        shot "second-start-$#"
        w=$(xdotool search --onlyvisible --name '^Nuvik$' | head -1)
        xdotool windowactivate --sync "$w" 2>/dev/null
        xdotool key --window "$w" Return
        xdotool key Return
    else
        echo "no box" >>"$scratch/second.out"
    fi
    if wait_for 10 bash -c "! kill -0 $second 2>/dev/null"; then
        wait "$second"
        echo $?
    else
        kill -KILL "$second" 2>/dev/null
        echo hung
    fi
}

start_nuvik
check "first start shows the client window" "wait_for 15 window_of frmClient >/dev/null"
check "no session bus logged" "wait_for 5 log_has 'No session bus for the single-instance check'"

rc=$(second_start)
check "second start shows the box and exits 0 ($rc)" "[ '$rc' = 0 ]"
rc=$(second_start autoStart)
check "second start with autoStart shows the box and exits 0 ($rc)" "[ '$rc' = 0 ]"
check "the hand-over is logged as unavailable" "log_has 'Hand-over unavailable without a session bus'"
check "first instance still runs" "kill -0 $nuvik_pid"
check "one client window ($(client_windows))" "[ \$(client_windows) -eq 1 ]"

# A crash leaves no stale lock: the next start runs.
kill -KILL "$nuvik_pid"
wait "$nuvik_pid" 2>/dev/null
start_nuvik
check "a start after a crash runs" "wait_for 15 window_of frmClient >/dev/null"
check "and is not told another one runs" "! box"
kill -TERM "$nuvik_pid"
wait "$nuvik_pid"
rc=$?
nuvik_pid=
check "it ends with 0 ($rc)" "[ $rc -eq 0 ]"

if [ "$failures" -ne 0 ]; then
    echo "[e2e] $failures check(s) failed; program output:"
    cat "$scratch/nuvik.out" "$scratch/second.out" 2>/dev/null
    echo "--- log"
    cat "$prog"/logs/*.log 2>/dev/null
    exit 1
fi
log "all checks passed"
