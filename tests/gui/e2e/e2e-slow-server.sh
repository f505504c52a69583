#!/bin/bash
# A server that trickles its sign-in reply a byte per second: while the sign-in waits for it the
# program keeps answering (its application actions over the bus, its windows) and ends at once
# when asked. Run inside tests/gui/virtual-session.sh --wm.
#   e2e-slow-server.sh BUILD_DIR
set -uo pipefail
build_dir=$1
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=e2e-lib.sh
. "$here/e2e-lib.sh"

install_program
python3 "$here/trickle-server.py" "$scratch/trickle.port" "$scratch/trickle.log" &
server_pid=$!
cleanup() {
    [ -n "${nuvik_pid:-}" ] && kill "$nuvik_pid" 2>/dev/null
    kill "$server_pid" 2>/dev/null
    wait 2>/dev/null
}
trap cleanup EXIT
wait_for 10 test -s "$scratch/trickle.port" || { echo "trickle server did not start"; exit 1; }
cat >"$prog/Nuvik.ini" <<INI
[Option]
Sound=0
[Server]
ServerIP=127.0.0.1:$(cat "$scratch/trickle.port")
Port=$(free_port)
[Application]
Version=3.0.0
INI

# Answered by the main loop: a frozen loop leaves it unanswered.
answers() {
    timeout 1 gdbus call --session --dest org.zr.Nuvik --object-path /org/zr/Nuvik \
        --method org.gtk.Actions.List >/dev/null 2>&1
}
requested() { grep -q "$1" "$scratch/trickle.log" 2>/dev/null; }

"$prog/Nuvik" >"$scratch/nuvik.out" 2>&1 &
nuvik_pid=$!
check "client window shows" "wait_for 15 window_of frmClient >/dev/null"
check "version check asked and ended" "wait_for 10 requested lastVersion.txt"
sleep 1
sign_in_by_typing
check "sign-in request sent to the slow server" "wait_for 10 requested nuvikLogin.zr"
sleep 1
check "the program answers while sign-in waits" "answers && sleep 1 && answers"
# The client window's own menu (no tray host here): About shows the about window.
client=$(window_of frmClient)
xdotool mousemove --window "$client" 20 12 click 1
sleep 0.5
xdotool key Down
shown_at=$(now_ms)
xdotool key Return
wait_for 5 visible frmAlert
took=$(($(now_ms) - shown_at))
check "a window shows within a second while sign-in waits ($took ms)" "[ $took -le 1000 ]"
shot about-during-sign-in
check "still only one sign-in request" "[ \$(grep -c nuvikLogin.zr '$scratch/trickle.log') -eq 1 ]"
start=$(now_ms)
gdbus call --session --dest org.zr.Nuvik --object-path /org/zr/Nuvik \
    --method org.gtk.Actions.Activate quit '[]' '{}' >/dev/null
check "the quit action ends it while sign-in waits" \
    "wait_for 5 bash -c '! kill -0 $nuvik_pid 2>/dev/null'"
log "ended after $(($(now_ms) - start)) ms"
wait "$nuvik_pid" 2>/dev/null
rc=$?
nuvik_pid=
check "exit status 0 ($rc)" "[ $rc -eq 0 ]"

if [ "$failures" -ne 0 ]; then
    echo "[e2e] $failures check(s) failed; program output:"
    cat "$scratch/nuvik.out"
    echo "--- requests"
    cat "$scratch/trickle.log" 2>/dev/null
    echo "--- log"
    cat "$prog"/logs/*.log 2>/dev/null
    exit 1
fi
log "all checks passed"
