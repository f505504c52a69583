#!/bin/bash
# The installed program recovering on a virtual desktop: twenty second starts in a row, the tray
# host and the window manager replaced under it, the development server stopped and started again
# while signed in, a main page without its functions, and a missing resources folder. Run inside
# tests/gui/virtual-session.sh --tray. Also: the web process killed under a shown client window
# (the page comes back as it was), and a missing main page (the client still signs in by itself).
#   e2e-robust.sh BUILD_DIR DEVSERVER_PROGRAM
set -uo pipefail
build_dir=$1
devserver=$2

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=e2e-lib.sh
. "$here/e2e-lib.sh"

readonly kProgramBoxTitle='ZR-Nuvik 3.0'
readonly kSecondStarts=20

start_server() {
    "$devserver" --listen "127.0.0.1:$server_port" --user demo:demo1234 \
        >>"$scratch/devserver.log" 2>&1 &
    server_pid=$!
    wait_for 10 curl -s -o /dev/null "http://127.0.0.1:$server_port/"
}
start_nuvik() {
    "$prog/Nuvik" >>"$scratch/nuvik.out" 2>&1 &
    nuvik_pid=$!
}
running() { kill -0 "$nuvik_pid" 2>/dev/null; }
# Ends the program with SIGTERM; its exit status goes to rc ("hung" when it had to be killed).
terminate_nuvik() {
    kill -TERM "$nuvik_pid" 2>/dev/null
    if wait_for 10 bash -c "! kill -0 $nuvik_pid 2>/dev/null"; then
        wait "$nuvik_pid" 2>/dev/null
        rc=$?
    else
        kill -KILL "$nuvik_pid" 2>/dev/null
        wait "$nuvik_pid" 2>/dev/null
        rc=hung
    fi
    nuvik_pid=
}
# Runs a second start with the hand-over; prints its exit status.
hand_over() {
    timeout 30 "$prog/Nuvik" autoStart >>"$scratch/second.out" 2>&1
    echo $?
}
no_tray_icon() { ! tray_icon; }
# The program's web process (a descendant of it).
web_process() {
    local pid up
    for pid in $(pgrep WebKitWebProces); do
        for ((up = pid; up > 1; up = $(awk '{print $4}' /proc/"$up"/stat 2>/dev/null || echo 1))); do
            [ "$up" = "$nuvik_pid" ] && echo "$pid" && return 0
        done
    done
    return 1
}
show_client() {
    visible frmClient || xdotool mousemove --window "$(tray_window)" 8 8 click --repeat 2 --delay 80 1
    # The pointer leaves the icon, whose tooltip would pass for a box.
    xdotool mousemove 10 10
    wait_for 5 visible frmClient
}
# The client window as a picture, in file $1.
client_shot() { import -window "$(window_of frmClient)" "$1" 2>/dev/null; }
# How many pixels of the two pictures differ (beyond a small colour fuzz).
pixels_differ() { compare -metric AE -fuzz 8% "$1" "$2" null: 2>&1 | cut -d' ' -f1; }
box_shown() { [ -n "$(boxes "$kProgramBoxTitle")" ]; }
popup_for_push() {
    wait_for 5 hidden frmMSG01
    [ "$(push_title "$1")" = 200 ] && wait_for 5 visible frmMSG01
}

install_program
server_port=$(free_port)
client_port=$(free_port)
cat >"$prog/Nuvik.ini" <<INI
[Option]
AlertTime=1
Sound=0
[Server]
ServerIP=127.0.0.1:$server_port
Port=$client_port
[Application]
Version=3.0.0
INI
start_server || fail "dev server did not start"
own_panel=
own_wm=
cleanup() {
    [ -n "${nuvik_pid:-}" ] && kill "$nuvik_pid" 2>/dev/null
    kill "$server_pid" $own_panel $own_wm 2>/dev/null
    wait 2>/dev/null
}
trap cleanup EXIT

# ---- signed in through the page
start_nuvik
check "client window shows" "wait_for 8 visible frmClient"
sleep 0.5
shot sign-in-again
sign_in_by_typing
check "sign-in succeeds" "wait_for 10 log_has 'SERVER 활성화에 성공하였습니다.'"

# ---- second starts in a row while signed in: each hands over, shows nothing and exits 0
bad=0
for ((i = 0; i < kSecondStarts; i++)); do
    rc=$(hand_over)
    [ "$rc" = 0 ] || { bad=$((bad + 1)); log "second start $i exited with $rc"; }
done
check "$kSecondStarts second starts exit with 0" "[ $bad -eq 0 ]"
check "they showed no box" "[ -z \"\$(boxes Nuvik)\" ] && [ -z \"\$(boxes '$kProgramBoxTitle')\" ]"
check "still signed in once" "[ \$(sign_ins) -eq 1 ]"
check "first instance still runs" "running"
check "a push still pops up" "popup_for_push after-second-starts"

# ---- the tray host goes away and comes back
panel=$(pgrep -P "$PPID" -x tint2)
if [ -n "$panel" ]; then
    kill "$panel"
    check "tray icon gone with its host" "wait_for 5 no_tray_icon"
    sleep 1
    check "program runs without a tray host" "running"
    tint2 >/dev/null 2>&1 &
    own_panel=$!
    check "tray icon back with a new host" "wait_for 10 tray_icon"
    wait_for 5 hidden frmMSG01
    xdotool mousemove --window "$(tray_window)" 8 8 click --repeat 2 --delay 80 1
    check "the new icon shows the client window" "wait_for 5 visible frmClient"
else
    fail "no tray host to restart"
fi

# ---- another window manager takes over
old_wm=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null)
openbox --replace --sm-disable >/dev/null 2>&1 &
own_wm=$!
wm_replaced() { [ "$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null)" != "$old_wm" ]; }
check "window manager replaced" "wait_for 10 wm_replaced"
sleep 1
check "program runs under the new window manager" "running"
check "a push pops up after the change" "popup_for_push after-wm-change"
check "popup at the bottom-right corner, 300x200" "at_corner frmMSG01 300 200"
shot popup-after-wm-change

# ---- the server stops while signed in, then comes back
kill "$server_pid"
wait "$server_pid" 2>/dev/null
sleep 1
check "program runs with the server gone" "running"
tray_menu 2
check "signed out through the tray menu" "wait_for 5 log_has 'Server가 종료되었습니다.'"
dismiss_boxes "$kProgramBoxTitle" >/dev/null
check "a sign-in with the server gone returns 0" "[ \$(hand_over) = 0 ]"
check "and does not sign in" "[ \$(sign_ins) -eq 1 ]"
check "and shows no box" "[ -z \"\$(boxes '$kProgramBoxTitle')\" ]"
check "program runs after the failed sign-in" "running"
start_server || fail "dev server did not start again"
# The new server knows nobody's earlier sign-in: the password is typed in again.
visible frmClient || xdotool mousemove --window "$(tray_window)" 8 8 click --repeat 2 --delay 80 1
wait_for 5 visible frmClient
shot sign-in-again
sign_in_by_typing
check "a sign-in works with the server back" "wait_for 10 bash -c '[ \$(cat \"$prog\"/logs/*.log | grep -cF \"SERVER 활성화에 성공하였습니다.\") -eq 2 ]'"
check "pushes reach it again" "popup_for_push after-server-back"

# ---- the web process dies under the shown client window: the page comes back as it was
wait_for 5 hidden frmMSG01
check "client window shows with its list" "show_client"
sleep 2
client_shot "$scratch/before-crash.png"
web=$(web_process)
check "the program has a web process" "[ -n '$web' ]"
kill -KILL $web 2>/dev/null
check "its end is logged" "wait_for 5 log_has \"The page's web process crashed\""
check "a new web process serves the page" "wait_for 10 bash -c '[ -n \"\$(pgrep WebKitWebProces)\" ]' && [ \"\$(web_process)\" != '$web' ]"
sleep 3
client_shot "$scratch/after-crash.png"
differ=$(pixels_differ "$scratch/before-crash.png" "$scratch/after-crash.png")
log "pixels that differ after the crash: $differ"
check "the page came back with its layout, status line and list" "[ '${differ:-x}' -lt 2000 ] 2>/dev/null"
check "and no box" "[ -z \"\$(boxes '$kProgramBoxTitle')\" ]"
shot after-crash
check "pushes still reach it" "popup_for_push after-crash"
terminate_nuvik
check "SIGTERM ends it with 0 ($rc)" "[ '$rc' = 0 ]"

# ---- a main page without its functions: each failed call shows its box, the program runs on
mv "$prog/resources/main.html" "$scratch/main.html"
cat >"$prog/resources/main.html" <<'HTML'
<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>main</title></head><body>bare page</body></html>
HTML
start_nuvik
wait_for 8 visible frmClient
sleep 1
dismiss_boxes "$kProgramBoxTitle" >/dev/null
check "a sign-in from the bare page's program returns 0" "[ \$(hand_over) = 0 ]"
wait_for 5 box_shown
dismiss_boxes "$kProgramBoxTitle" >/dev/null
[ "$(push_title on-bare-page)" = 200 ] || fail "push to the bare page's program"
# A hidden list is drawn when the window shows.
sleep 1.5
show_client
check "a refresh shows its error box" "wait_for 6 box_shown"
shot script-error
dismissed=$(dismiss_boxes "$kProgramBoxTitle")
log "boxes dismissed after the refresh: $dismissed"
check "program runs after the script errors" "running"
check "another push is delivered" "[ \$(push_title again) = 200 ]"
sleep 1.5
show_client
check "its refresh shows the box again" "wait_for 6 box_shown"
# SIGTERM with a box up.
terminate_nuvik
check "SIGTERM ends it with 0 ($rc)" "[ '$rc' = 0 ]"
mv "$scratch/main.html" "$prog/resources/main.html"

# ---- no main page: a built-in page stands in, and the saved sign-in still happens by itself
mv "$prog/resources/main.html" "$scratch/main.html"
cp "$prog/Nuvik.ini" "$scratch/Nuvik.ini"
cat >"$prog/Nuvik.ini" <<INI
[Option]
AlertTime=1
Sound=0
[Server]
ServerIP=127.0.0.1:$server_port
Port=$client_port
[Application]
Version=3.0.0
[Login]
LoginID=demo
Password=$(scramble demo1234)
[Start]
AutoLog=1
INI
before=$(sign_ins)
start_nuvik
check "the missing page is logged" "wait_for 8 log_has 'Page file not found: $prog/resources/main.html'"
check "signs in by itself without its page" "wait_for 30 bash -c '[ \$(cat \"$prog\"/logs/*.log | grep -cF \"SERVER 활성화에 성공하였습니다.\") -gt $before ]'"
check "and shows no box" "[ -z \"\$(boxes '$kProgramBoxTitle')\" ]"
check "a push still pops up" "popup_for_push without-main-page"
shot no-main-page
terminate_nuvik
check "SIGTERM ends it with 0 ($rc)" "[ '$rc' = 0 ]"
mv "$scratch/main.html" "$prog/resources/main.html"

# ---- no page host program: no page can show, but the saved sign-in and pushes still work
mv "$prog/NuvikPages" "$scratch/NuvikPages"
before=$(sign_ins)
start_nuvik
check "the page host that cannot start is logged" "wait_for 8 log_has 'The page host cannot start'"
check "signs in by itself without its page host" "wait_for 30 bash -c '[ \$(cat \"$prog\"/logs/*.log | grep -cF \"SERVER 활성화에 성공하였습니다.\") -gt $before ]'"
check "a push is still received" "[ \$(push_title without-page-host) = 200 ] && wait_for 5 log_has without-page-host"
check "program runs without its page host" "running"
terminate_nuvik
check "SIGTERM ends it with 0 ($rc)" "[ '$rc' = 0 ]"
mv "$scratch/NuvikPages" "$prog/NuvikPages"
cp "$scratch/Nuvik.ini" "$prog/Nuvik.ini"

# ---- no resources folder at all
mv "$prog/resources" "$scratch/resources.away"
start_nuvik
sleep 4
check "program runs without its resources" "running"
check "it logged the missing pages and pictures" \
    "log_has 'Page file not found: ' && log_has 'Tray pictures missing: plain drawn ones stand in'"
check "the tray icon shows all the same" "wait_for 5 tray_icon"
check "and shows no box" "[ -z \"\$(boxes '$kProgramBoxTitle')\" ]"
shot no-resources
terminate_nuvik
check "SIGTERM ends it with 0 ($rc)" "[ '$rc' = 0 ]"
mv "$scratch/resources.away" "$prog/resources"

if [ "$failures" -ne 0 ]; then
    echo "[e2e] $failures check(s) failed; program output:"
    cat "$scratch/nuvik.out" "$scratch/second.out"
    echo "--- log"
    cat "$prog"/logs/*.log 2>/dev/null
    exit 1
fi
log "all checks passed"
