#!/bin/bash
# The installed program announcing pushes as desktop notifications through a real notification
# daemon (dunst) on a virtual desktop, against the development server on loopback. dunst records
# every notification it is given through a rule script. Run inside tests/gui/virtual-session.sh
# --wm.
#   e2e-dunst.sh BUILD_DIR DEVSERVER_PROGRAM
set -uo pipefail
build_dir=$1
devserver=$2

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=e2e-lib.sh
. "$here/e2e-lib.sh"

install_program
start_devserver
cat >"$prog/Nuvik.ini" <<INI
[Option]
AlertTime=0
Sound=0
AlertStyle=desktop
[Server]
ServerIP=127.0.0.1:$server_port
Port=$client_port
[Application]
Version=3.0.0
INI
wait_for 10 curl -s -o /dev/null "http://127.0.0.1:$server_port/" || fail "dev server did not start"

# dunst with a rule that writes down each notification: one line a field, a blank line after.
record="$scratch/dunst-record.txt"
cat >"$scratch/dunst-record.sh" <<SH
#!/bin/sh
printf 'app=%s\nsummary=%s\nbody=%s\nicon=%s\nid=%s\nentry=%s\n\n' "\$DUNST_APP_NAME" \
    "\$DUNST_SUMMARY" "\$DUNST_BODY" "\$DUNST_ICON_PATH" "\$DUNST_ID" "\$DUNST_DESKTOP_ENTRY" >>"$record"
SH
chmod +x "$scratch/dunst-record.sh"
cat >"$scratch/dunstrc" <<RC
[global]
    font = NanumGothic 9
    markup = full
[record]
    summary = "*"
    script = $scratch/dunst-record.sh
RC
dunst -config "$scratch/dunstrc" >"$scratch/dunst.log" 2>&1 &
dunst_pid=$!

cleanup() {
    [ -n "${nuvik_pid:-}" ] && kill "$nuvik_pid" 2>/dev/null
    kill "$server_pid" "$dunst_pid" 2>/dev/null
    wait 2>/dev/null
}
trap cleanup EXIT

dunst_serves() {
    gdbus call --session --dest org.freedesktop.Notifications \
        --object-path /org/freedesktop/Notifications \
        --method org.freedesktop.Notifications.GetServerInformation 2>/dev/null | grep -q dunst
}
check "dunst owns the notification service" "wait_for 10 dunst_serves"

"$prog/Nuvik" >"$scratch/nuvik.out" 2>&1 &
nuvik_pid=$!
check "client window shows" "wait_for 10 visible frmClient"
sleep 0.5
sign_in_by_typing
check "signed in" "wait_for 10 log_has 'SERVER 활성화에 성공하였습니다.'"

recorded() { grep -qxF -- "$1" "$record" 2>/dev/null; }
displayed() { [ "$(dunstctl count displayed 2>/dev/null)" = "$1" ]; }

code=$(push '{"user":"demo","type":"MSG01","title":"배포 <알림>","url":"https://example.com/notice","contents":"점검 & 재시작 <b>18시</b>"}')
check "push accepted by the server ($code)" "[ '$code' = 200 ]"
check "dunst got the notification" "wait_for 5 recorded 'summary=배포 <알림>'"
check "the type is the application name" "recorded 'app=MSG01'"
check "the body reaches dunst as text" "recorded 'body=점검 &amp; 재시작 &lt;b&gt;18시&lt;/b&gt;'"
check "the program's icon" "recorded 'icon=$prog/resources/images/nuvik.svg'"
check "dunst shows one notification" "wait_for 5 displayed 1"
check "no popup window in this style" "hidden frmMSG01"
sleep 0.5
shot dunst-notification

# Two pushes within a second: one notification that counts them and replaces the first.
push_title "둘째" >/dev/null
push_title "셋째" >/dev/null
check "the shared announcement counts its messages" "wait_for 5 recorded 'summary=새 메시지 2건: 셋째'"
check "it replaced the first (still one shown)" "displayed 1"
ids=$(grep -c '^id=' "$record")
distinct=$(grep '^id=' "$record" | sort -u | wc -l)
check "every notification of the run has the same id ($ids recorded)" "[ '$ids' -ge 2 ] && [ '$distinct' = 1 ]"
check "still no popup window" "hidden frmMSG01"
check "no fallback was logged" "! log_has 'No desktop notification service'"

if [ "$failures" -ne 0 ]; then
    echo "---- dunst record"; cat "$record" 2>/dev/null
    echo "---- dunst log"; cat "$scratch/dunst.log"
    echo "---- program log"; cat "$prog"/logs/*.log 2>/dev/null | tail -40
    echo "---- program output"; tail -20 "$scratch/nuvik.out"
fi
log "failures: $failures"
[ "$failures" -eq 0 ]
