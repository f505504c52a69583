#!/bin/bash
# A failed update on a virtual desktop: the server publishes 3.0.1 but has no package for it. The
# user answers OK, the client stops listening and starts the updater, the download fails, and the
# updater ends the waiting client and starts it again, so that it signs in on its own once the
# repeated question is cancelled; a push then arrives. The updater never says the update is done.
# Run inside tests/gui/virtual-session.sh --tray.
#   e2e-update-failure.sh BUILD_DIR DEVSERVER_PROGRAM
set -uo pipefail
build_dir=$1
devserver=$2

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=e2e-lib.sh
. "$here/e2e-lib.sh"

readonly kQuestionTitle='업데이트 확인'
readonly kUpdaterTitle='누리보 업데이트'

# Answers the question box with a key: Return is OK, Escape is Cancel.
answer_question() {
    local box
    box=$(boxes "$kQuestionTitle" | head -n 1)
    [ -n "$box" ] || return 1
    xdotool windowactivate --sync "$box" 2>/dev/null
    xdotool windowfocus --sync "$box" 2>/dev/null
    xdotool key "$1"
}
question_up() { [ -n "$(boxes "$kQuestionTitle")" ]; }
clients() { pgrep -f "^$prog/Nuvik" || true; }
restarted() { local now; now=$(clients); [ -n "$now" ] && [ "$now" != "$first_pid" ]; }

install_program
start_devserver --version 3.0.1
cat >"$prog/Nuvik.ini" <<INI
[Login]
LoginID=demo
Password=$(scramble demo1234)
[Start]
AutoLog=1
[Option]
AlertTime=1
Sound=0
[Server]
ServerIP=127.0.0.1:$server_port
Port=$client_port
[Application]
Version=3.0.0
INI
wait_for 10 curl -s -o /dev/null "http://127.0.0.1:$server_port/" || fail "dev server did not start"

"$prog/Nuvik" >"$scratch/nuvik.out" 2>&1 &
first_pid=$!
cleanup() {
    local pid
    for pid in $(clients) $(pgrep -f "^$prog/UpdateNuvik" || true); do kill "$pid" 2>/dev/null; done
    kill "$server_pid" 2>/dev/null
    wait 2>/dev/null
}
trap cleanup EXIT

check "the question comes up" "wait_for 15 question_up"
shot update-question
answer_question Return
check "the updater reports the failure" "wait_for 15 log_has 'Update: failed, nothing was changed'"
check "the first client has ended" "wait_for 10 bash -c '! kill -0 $first_pid 2>/dev/null'"
check "the updater started the client again" "wait_for 10 log_has 'Update: started the client again'"
check "a new client runs" "wait_for 10 restarted"
check "the updater shows its window" "[ -n \"\$(boxes '$kUpdaterTitle')\" ]"
shot updater-failed
check "the updater never said the update is done" "! log_has '업데이트를 마쳤습니다'"
# The restarted client asks again (the versions still differ); Cancel lets it sign in on its own.
check "the restarted client asks again" "wait_for 15 question_up"
answer_question Escape
check "the restarted client signs in on its own" "wait_for 20 log_has 'SERVER 활성화에 성공하였습니다.'"
check "a push reaches it" "[ \$(push_title after-failed-update) = 200 ] && wait_for 10 log_has after-failed-update"

if [ "$failures" -ne 0 ]; then
    echo "[e2e] $failures check(s) failed; program output:"
    cat "$scratch/nuvik.out"
    echo "--- log"
    cat "$prog"/logs/*.log 2>/dev/null
    exit 1
fi
log "all checks passed"
