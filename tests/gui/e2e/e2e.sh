#!/bin/bash
# The installed program on a virtual desktop against the development server on loopback: splash,
# client window, sign-in typed into the page, a push that pops up at the corner and hides again,
# a second start, sign-out through the tray menu, the autoStart hand-over, and exit through the
# tray menu. Run inside tests/gui/virtual-session.sh --tray.
#   e2e.sh BUILD_DIR DEVSERVER_PROGRAM
# NUVIK_E2E_SHOTS: a folder that keeps a screenshot of each window (none kept when unset).
set -uo pipefail
build_dir=$1
devserver=$2

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=e2e-lib.sh
. "$here/e2e-lib.sh"

# ---- the program folder and the server
install_program
start_devserver
cat >"$prog/Nuvik.ini" <<INI
[Option]
AlertTime=3
Sound=0
[Server]
ServerIP=127.0.0.1:$server_port
Port=$client_port
[Application]
Version=3.0.0
INI
wait_for 10 curl -s -o /dev/null "http://127.0.0.1:$server_port/" || fail "dev server did not start"

cleanup() {
    [ -n "${nuvik_pid:-}" ] && kill "$nuvik_pid" 2>/dev/null
    kill "$server_pid" 2>/dev/null
    wait 2>/dev/null
}
trap cleanup EXIT

# ---- start-up: splash at the corner for about 2 s, then the client window
start=$(now_ms)
"$prog/Nuvik" >"$scratch/nuvik.out" 2>&1 &
nuvik_pid=$!
check "splash shows" "wait_for 5 visible frmAlert"
splash_at=$(now_ms)
check "tray icon shows" "wait_for 5 tray_icon"
log "start to tray icon: $(($(now_ms) - start)) ms (start to splash: $((splash_at - start)) ms)"
check "splash at the bottom-right corner, 302x203" "at_corner frmAlert 302 203"
shot splash
check "client window shows" "wait_for 6 visible frmClient"
shown=$(($(now_ms) - splash_at))
check "splash hidden when the client shows" "hidden frmAlert"
check "splash lasted about 2 s ($shown ms)" "[ $shown -ge 1500 ] && [ $shown -le 3500 ]"
check "client at the bottom-right corner, 400x600" "at_corner frmClient 400 600"
sleep 1
shot client-login

# ---- sign-in typed into the page
sign_in_by_typing
check "sign-in succeeds" "wait_for 10 log_has 'SERVER 활성화에 성공하였습니다.'"
# Signed in, the client window steps aside; the tray icon brings it back with the list.
check "client steps aside after sign-in" "wait_for 5 hidden frmClient"
xdotool mousemove --window "$(tray_window)" 8 8 click --repeat 2 --delay 80 1
check "tray icon shows the client window" "wait_for 5 visible frmClient"
sleep 1
shot client-list

# ---- a push pops up at the corner, logged, and hides after the display time
sent=$(now_ms)
code=$(push '{"user":"demo","type":"MSG01","title":"배포 알림","url":"https://example.com/notice","contents":"오늘 18시에 서버 점검이 있습니다."}')
check "push accepted by the server ($code)" "[ '$code' = 200 ]"
check "popup shows" "wait_for 5 visible frmMSG01"
log "push to popup: $(($(now_ms) - sent)) ms"
check "popup at the bottom-right corner, 300x200" "at_corner frmMSG01 300 200"
check "log holds the receiver's lines" "log_has ' Connection from ' && log_has '\"type\":\"MSG01\"'"
sleep 0.8
shot popup
check "popup hides after the display time" "wait_for 6 hidden frmMSG01"

# ---- a second start without arguments tells the user and exits 0
"$prog/Nuvik" >"$scratch/second.out" 2>&1 &
second=$!
box() { xdotool search --onlyvisible --name '^Nuvik$' 2>/dev/null | head -1 | grep -q .; }
check "second start shows its message box" "wait_for 10 box"
shot second-instance
boxwin=$(xdotool search --onlyvisible --name '^Nuvik$' | head -1)
xdotool windowactivate --sync "$boxwin" 2>/dev/null
xdotool key --window "$boxwin" Return
xdotool key Return
wait "$second"
rc=$?
check "second start exits with 0 ($rc)" "[ $rc -eq 0 ]"
check "first instance still runs" "kill -0 $nuvik_pid"

# ---- sign-out through the tray menu (About, sign-out; sign-in is disabled)
tray_menu 2
check "sign-out logged" "wait_for 5 log_has 'Server가 종료되었습니다.'"
check "no longer reachable for pushes" "wait_for 5 test \"\$(push_title probe)\" = 502"

# ---- autoStart hand-over while signed out: the running instance signs in, the sender waits
"$prog/Nuvik" autoStart 2>>"$scratch/second.out"
rc=$?
check "autoStart sender exits with 0 ($rc)" "[ $rc -eq 0 ]"
check "signed in again by the hand-over" "[ \$(sign_ins) -eq 2 ]"
code=$(push_title after-hand-over)
check "pushes reach it again ($code)" "[ '$code' = 200 ]"

# ---- exit through the tray menu (About, sign-out, exit)
wait_for 6 hidden frmMSG01
tray_menu 3
check "exit ends the program" "wait_for 10 bash -c '! kill -0 $nuvik_pid 2>/dev/null'"
wait "$nuvik_pid" 2>/dev/null
rc=$?
nuvik_pid=
check "exit status 0 ($rc)" "[ $rc -eq 0 ]"
check "tray icon gone" "! tray_icon"

if [ "$failures" -ne 0 ]; then
    echo "[e2e] $failures check(s) failed; program output:"
    cat "$scratch/nuvik.out"
    echo "--- log"
    cat "$prog"/logs/*.log 2>/dev/null
    exit 1
fi
log "all checks passed"
