#!/bin/bash
# Kept messages on a virtual desktop: with "메시지 보관" on, a burst of pushes, the program killed
# with SIGKILL in the middle of a second burst, a restart and a sign-in typed into the page; every
# message that reached the popup is in the list again, and the file is whole and private. Then the
# switch turned off on the settings page: the question, the delete, nothing written afterwards.
# Run inside tests/gui/virtual-session.sh --tray.
#   e2e-keep.sh BUILD_DIR DEVSERVER_PROGRAM
set -uo pipefail
build_dir=$1
devserver=$2

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=e2e-lib.sh
. "$here/e2e-lib.sh"

readonly kFirstBurst=10
readonly kSecondBurst=40
db="$prog/data/messages.db"

install_program
start_devserver
cat >"$prog/Nuvik.ini" <<INI
[Option]
AlertTime=1
Sound=0
KeepMessages=1
[Server]
ServerIP=127.0.0.1:$server_port
Port=$client_port
[Application]
Version=3.0.0
INI
wait_for 10 curl -s -o /dev/null "http://127.0.0.1:$server_port/" || fail "dev server did not start"

cleanup() {
    [ -n "${nuvik_pid:-}" ] && kill -KILL "$nuvik_pid" 2>/dev/null
    [ -n "${burst_pid:-}" ] && kill "$burst_pid" 2>/dev/null
    kill "$server_pid" 2>/dev/null
    wait 2>/dev/null
}
trap cleanup EXIT

start_and_sign_in() {
    "$prog/Nuvik" >>"$scratch/nuvik.out" 2>&1 &
    nuvik_pid=$!
    wait_for 8 visible frmClient || { fail "client window did not show"; return 1; }
    sleep 1
    sign_in_by_typing
    wait_for 10 bash -c "[ \$(cat '$prog'/logs/*.log 2>/dev/null | grep -cF 'SERVER 활성화에 성공하였습니다.') -ge $1 ]"
}
# The kept titles, one a line, oldest first (python3: the test needs no sqlite3 program).
kept_titles() {
    python3 - "$db" <<'PY'
import json, sqlite3, sys
db = sqlite3.connect(sys.argv[1])
for (text,) in db.execute("SELECT json FROM messages ORDER BY seq"):
    print(json.loads(text)["title"])
PY
}
db_check() {
    python3 - "$db" <<'PY'
import sqlite3, sys
print(sqlite3.connect(sys.argv[1]).execute("PRAGMA integrity_check").fetchone()[0])
PY
}
loaded_count() { grep -hF '보관된 메시지를 불러왔습니다: ' "$prog"/logs/*.log | tail -1 | sed 's/.*: //; s/\r$//'; }

# ---- first run: signed in, a burst that the popup shows
check "first sign-in" "start_and_sign_in 1"
for i in $(seq 1 "$kFirstBurst"); do
    code=$(push_title "first-$i")
    [ "$code" = 200 ] || fail "push first-$i ($code)"
done
check "popup shows the burst" "wait_for 5 visible frmMSG01"
sleep 1.5  # past the one-second coalescing: every message of the burst went through the hand-over

# ---- a second burst, killed in its middle
(for i in $(seq 1 "$kSecondBurst"); do push_title "second-$i" >/dev/null; done) &
burst_pid=$!
wait_for 10 bash -c "grep -qF 'second-8' '$prog'/logs/*.log"
kill -KILL "$nuvik_pid"
wait "$nuvik_pid" 2>/dev/null
nuvik_pid=
wait "$burst_pid" 2>/dev/null
burst_pid=

check "the file is whole after the kill ($(db_check))" "[ \"\$(db_check)\" = ok ]"
check "the file is private" "[ \"\$(stat -c %a '$db')\" = 600 ]"
kept=$(kept_titles)
missing=0
for i in $(seq 1 "$kFirstBurst"); do
    grep -qx "first-$i" <<<"$kept" || missing=$((missing + 1))
done
check "every message the popup showed is kept ($missing missing)" "[ $missing -eq 0 ]"
kept_count=$(wc -l <<<"$kept")
log "kept after the kill: $kept_count of $((kFirstBurst + kSecondBurst)) pushed"
check "no session key on disk" "! grep -qaF '\"sessionId\"' '$db' '$db-wal' 2>/dev/null"

# ---- restart: the sign-in loads them into the list
check "second sign-in" "start_and_sign_in 2"
check "the sign-in loaded every kept message ($(loaded_count) of $kept_count)" \
    "[ \"\$(loaded_count)\" = '$kept_count' ]"
xdotool mousemove --window "$(tray_window)" 8 8 click --repeat 2 --delay 80 1
check "the list shows again" "wait_for 5 visible frmClient"
sleep 1
shot kept-list

# ---- turning the switch off asks whether to delete what is kept; OK deletes it
client=$(window_of frmClient)
xdotool mousemove --window "$client" 366 51 click 1  # 설정
sleep 1
# Focus starts on the first field; Tab walks the form's controls in page order (a radio group is
# one stop) to the switch.
tabs_to_switch() {
    python3 - "$prog/resources/main.html" <<'PY'
import re, sys
form = open(sys.argv[1], encoding="utf-8").read().split('id="settingsForm"', 1)[1]
stops, radios = [], set()
for tag in re.findall(r"<(?:input|button|select|textarea)\b[^>]*>", form):
    if " hidden" in tag:
        continue
    name = re.search(r'name="([^"]*)"', tag)
    if 'type="radio"' in tag and name:
        if name.group(1) in radios:
            continue
        radios.add(name.group(1))
    stops.append(re.search(r'id="([^"]*)"', tag).group(1))
print(stops.index("optKeepMessages") - stops.index("optHostUrl"))
PY
}
for _ in $(seq 1 "$(tabs_to_switch)"); do xdotool key Tab; sleep 0.1; done
xdotool key space
sleep 0.3
shot keep-settings
xdotool key Tab Return
question() { [ -n "$(boxes 'ZR-Nuvik 3.0')" ]; }
check "turning it off asks" "wait_for 5 question"
shot keep-off-question
dismiss_boxes 'ZR-Nuvik 3.0' >/dev/null
nothing_kept() { [ -z "$(kept_titles)" ]; }
check "OK deleted every kept message" "wait_for 5 nothing_kept"
check "the setting is saved off" "grep -q '^KeepMessages=0' '$prog/Nuvik.ini'"
wait_for 6 hidden frmMSG01
code=$(push_title after-off)
check "pushes still arrive ($code)" "[ '$code' = 200 ] && wait_for 5 visible frmMSG01"
check "nothing is written when off" "nothing_kept"

if [ "$failures" -ne 0 ]; then
    echo "[e2e] $failures check(s) failed; program output:"
    cat "$scratch/nuvik.out"
    echo "--- log"
    cat "$prog"/logs/*.log 2>/dev/null
    exit 1
fi
log "all checks passed"
