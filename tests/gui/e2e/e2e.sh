#!/bin/bash
# The installed program on a virtual desktop against the development server on loopback: splash,
# client window, sign-in typed into the page, a push that pops up at the corner and hides again,
# a second start, sign-out through the tray menu, the autoStart hand-over, and exit through the
# tray menu. Run inside run-session.sh.
#   e2e.sh BUILD_DIR DEVSERVER_PROGRAM
# NUVIK_E2E_SHOTS: a folder that keeps a screenshot of each window (none kept when unset).
set -uo pipefail
build_dir=$1
devserver=$2
scratch=${NUVIK_E2E_SCRATCH:?run inside run-session.sh}
shots=${NUVIK_E2E_SHOTS:-}
prog="$scratch/prog"
failures=0

log() { echo "[e2e] $*"; }
fail() { echo "[e2e] FAIL: $*"; failures=$((failures + 1)); }
check() { if eval "$2"; then log "ok: $1"; else fail "$1"; fi; }
now_ms() { date +%s%3N; }

# wait_for SECONDS COMMAND...: true as soon as COMMAND succeeds.
wait_for() {
    local deadline=$(($(now_ms) + $1 * 1000))
    shift
    while [ "$(now_ms)" -lt "$deadline" ]; do
        if "$@"; then return 0; fi
        sleep 0.1
    done
    return 1
}

shot() {
    [ -n "$shots" ] || return 0
    mkdir -p "$shots"
    import -window root "$shots/$1.png" 2>/dev/null
}

# The visible window of the program whose X role is $1 (frmAlert, frmClient, frmMSG01).
window_of() {
    local w
    for w in $(xdotool search --onlyvisible --class Nuvik 2>/dev/null); do
        if xprop -id "$w" WM_WINDOW_ROLE 2>/dev/null | grep -q "\"$1\""; then
            echo "$w"
            return 0
        fi
    done
    return 1
}
visible() { window_of "$1" >/dev/null; }
hidden() { ! visible "$1"; }

# "X Y W H" of the work area, and whether window $1 sits 2 px in from its bottom-right corner.
at_corner() {
    local w area x y width height
    w=$(window_of "$1") || return 1
    read -r ax ay aw ah < <(xprop -root _NET_WORKAREA | sed 's/.*= //; s/,//g' | cut -d' ' -f1-4)
    eval "$(xdotool getwindowgeometry --shell "$w")"
    [ "$WIDTH" -eq "$2" ] && [ "$HEIGHT" -eq "$3" ] &&
        [ "$X" -eq $((ax + aw - WIDTH - 2)) ] && [ "$Y" -eq $((ay + ah - HEIGHT - 2)) ]
}

tray_icon() { xdotool search --onlyvisible --name '^누리보$' 2>/dev/null | while read -r w; do
    eval "$(xdotool getwindowgeometry --shell "$w")"
    [ "$WIDTH" -le 64 ] && echo "$w" && break
done | grep -q .; }
tray_window() { xdotool search --onlyvisible --name '^누리보$' 2>/dev/null | while read -r w; do
    eval "$(xdotool getwindowgeometry --shell "$w")"
    [ "$WIDTH" -le 64 ] && echo "$w" && break
done; }

# Opens the tray menu with a right click and picks the item $1 steps down (disabled items are
# skipped by the keyboard).
tray_menu() {
    local icon
    icon=$(tray_window) || return 1
    [ -n "$icon" ] || return 1
    xdotool mousemove --window "$icon" 8 8 click 3
    sleep 0.7
    local i
    for ((i = 0; i < $1; i++)); do xdotool key Down; sleep 0.1; done
    xdotool key Return
}

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
push() { curl -s -o /dev/null -w '%{http_code}' -X POST "http://127.0.0.1:$server_port/admin/push" \
    -H 'Content-Type: application/json' --data "$1"; }
# A push to demo of a message titled $1 (every field must be there); prints the HTTP status.
push_title() { push "{\"user\":\"demo\",\"type\":\"MSG01\",\"title\":\"$1\",\"url\":\"\",\"contents\":\"\"}"; }
log_has() { grep -qF -- "$1" "$prog"/logs/*.log 2>/dev/null; }
sign_ins() { cat "$prog"/logs/*.log 2>/dev/null | grep -cF 'SERVER 활성화에 성공하였습니다.'; }

# ---- the program folder and the server
cmake --install "$build_dir" --prefix "$prog" >/dev/null || { echo "install failed"; exit 1; }
server_port=$(free_port)
client_port=$(free_port)
"$devserver" --listen "127.0.0.1:$server_port" --user demo:demo1234 >"$scratch/devserver.log" 2>&1 &
server_pid=$!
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
client=$(window_of frmClient)
xdotool mousemove --window "$client" 200 305 click 1
sleep 0.3
xdotool type --delay 30 demo
xdotool mousemove --window "$client" 200 366 click 1
sleep 0.3
xdotool type --delay 30 demo1234
xdotool key Return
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
