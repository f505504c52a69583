#!/bin/bash
# The pages as a user meets them, with the installed program on a virtual desktop: three pushes
# 2 s apart while the popup shows end with the popup showing the third and "새 메시지 3건"; then
# in the list a drag selects the two newest messages and 선택 삭제 (Delete, confirmed) deletes
# them, which the popup, still asking the client for the newest message (GetMessage), shows as
# the first message again. The popup's text is read by copying it (Ctrl+A, Ctrl+C).
# Run inside tests/gui/virtual-session.sh --tray.
#   e2e-pages.sh BUILD_DIR DEVSERVER_PROGRAM
# NUVIK_E2E_SHOTS: a folder that keeps a screenshot of each state (none kept when unset).
set -uo pipefail
build_dir=$1
devserver=$2

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=e2e-lib.sh
. "$here/e2e-lib.sh"

install_program
start_devserver
# Display time 0: the popup stays until it is closed.
cat >"$prog/Nuvik.ini" <<INI
[Login]
LoginID=demo
[Option]
AlertTime=0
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

# The text of the page in window $1 (an X role), copied as a user would.
page_text() {
    local w
    w=$(window_of "$1") || return 1
    printf '' | xclip -selection clipboard
    xdotool mousemove --window "$w" "$2" "$3" click 1
    sleep 0.3
    xdotool key ctrl+a ctrl+c
    sleep 0.3
    xclip -o -selection clipboard 2>/dev/null
}
popup_shows() { page_text frmMSG01 150 110 | tr '\n' ' ' | grep -qF -- "$1"; }
push_message() {
    push "{\"user\":\"demo\",\"type\":\"MSG01\",\"title\":\"$1\",\"url\":\"https://example.com/$2\",\"contents\":\"$3\"}"
}

"$prog/Nuvik" >"$scratch/nuvik.out" 2>&1 &
nuvik_pid=$!
check "client window shows" "wait_for 10 visible frmClient"
sleep 1
shot pages-login
sign_in_by_typing
check "sign-in succeeds" "wait_for 10 log_has 'SERVER 활성화에 성공하였습니다.'"
wait_for 5 hidden frmClient

# ---- three pushes 2 s apart while the popup shows
code=$(push_message '첫째 알림' 1 '첫 번째 내용입니다.')
check "first push accepted ($code)" "[ '$code' = 200 ]"
check "popup shows" "wait_for 5 visible frmMSG01"
sleep 1
code=$(push_message '둘째 알림' 2 '두 번째 내용입니다.')
sleep 2
code3=$(push_message '셋째 알림 🎉' 3 '세 번째 내용입니다.')
check "later pushes accepted ($code, $code3)" "[ '$code' = 200 ] && [ '$code3' = 200 ]"
sleep 2
shot pages-popup-third
check "popup shows the third message" "popup_shows '셋째 알림'"
check "popup counts 3 messages of this showing" "popup_shows '새 메시지 3건'"
check "popup still shown" "visible frmMSG01"

# ---- the list: a drag over the two newest rows, then Delete and its confirmation
xdotool mousemove --window "$(tray_window)" 8 8 click --repeat 2 --delay 80 1
check "tray icon shows the client window" "wait_for 5 visible frmClient"
sleep 1
client=$(window_of frmClient)
shot pages-list
# Rows are 78 px apart; the first starts below the heading and the tools.
xdotool mousemove --window "$client" 100 140 mousedown 1
sleep 0.2
xdotool mousemove --window "$client" 100 180
sleep 0.1
xdotool mousemove --window "$client" 100 225
sleep 0.2
xdotool mouseup 1
sleep 0.3
shot pages-list-selected
xdotool key Delete
sleep 0.5
shot pages-list-confirm
xdotool key Tab Return
sleep 1
shot pages-list-deleted
# The window's own close button hides it, uncovering the popup at the same corner.
xdotool mousemove --window "$client" 379 18 click 1
check "client window hidden by its close button" "wait_for 5 hidden frmClient"
# The popup asks the client for its newest message twice a second: the first one now.
check "the store's newest message is the first one (GetMessage)" "wait_for 5 popup_shows '첫째 알림'"
check "deleted messages are not shown" "! popup_shows '셋째 알림' && ! popup_shows '둘째 알림'"
shot pages-popup-after-delete

# ---- 목록 보기 in the popup brings the client window back and closes the popup
popup=$(window_of frmMSG01)
# 목록 보기 sits in the popup's footer, right of the count.
xdotool mousemove --window "$popup" 120 181 click 1
check "목록 보기 shows the client window" "wait_for 5 visible frmClient"
check "and closes the popup" "wait_for 5 hidden frmMSG01"
sleep 0.5
shot pages-list-from-popup

if [ "$failures" -ne 0 ]; then
    echo "[e2e] $failures check(s) failed; program output:"
    cat "$scratch/nuvik.out"
    echo "--- log"
    cat "$prog"/logs/*.log 2>/dev/null
    exit 1
fi
log "all checks passed"
