#!/bin/bash
# A package install in use, on a throw-away desktop: the program signs in on its own from settings
# in the user's XDG folders while the server publishes a newer version. The program folder is the
# package manager's, so there is no update question, the log says once where updates come from,
# and a push is still delivered. Run on a display with a session bus, as any user: inside
# tests/gui/virtual-session.sh, or with the user's own HOME and XDG folders.
#   installed-session.sh PROGRAM DEVSERVER_PROGRAM
set -uo pipefail
# shellcheck source=../../scripts/lib/scramble.sh
. "$(dirname "$0")/../../scripts/lib/scramble.sh"
program=$1
devserver=$2
scratch=${NUVIK_E2E_SCRATCH:-$(mktemp -d "${TMPDIR:-/tmp}/nuvik-installed.XXXXXX")}
settings="${XDG_CONFIG_HOME:-$HOME/.config}/nuvik/Nuvik.ini"
logs="${XDG_STATE_HOME:-$HOME/.local/state}/nuvik/logs"
readonly kSignedIn='SERVER 활성화에 성공하였습니다.'
readonly kPackageNote='Version 3.0.1 is published; this installation is updated through the package manager'
readonly kQuestionTitle='업데이트 확인'
failures=0

log() { echo "[installed] $*"; }
fail() { echo "[installed] FAIL: $*"; failures=$((failures + 1)); }
check() { if eval "$2"; then log "ok: $1"; else fail "$1"; fi; }
now_ms() { date +%s%3N; }
wait_for() {
    local deadline=$(($(now_ms) + $1 * 1000))
    shift
    while [ "$(now_ms)" -lt "$deadline" ]; do
        if "$@"; then return 0; fi
        sleep 0.2
    done
    return 1
}
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
log_count() { cat "$logs"/*.log 2>/dev/null | grep -cF -- "$1"; }
log_has() { [ "$(log_count "$1")" -gt 0 ]; }
question_shown() { [ -n "$(xdotool search --onlyvisible --name "^$kQuestionTitle\$" 2>/dev/null)" ]; }


server_port=$(free_port)
client_port=$(free_port)
"$devserver" --listen "127.0.0.1:$server_port" --user demo:demo1234 --version 3.0.1 \
    >"$scratch/devserver.log" 2>&1 &
server_pid=$!
mkdir -p "$(dirname "$settings")"
cat >"$settings" <<INI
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

"$program" >"$scratch/program.out" 2>&1 &
pid=$!
cleanup() {
    kill "$pid" "$server_pid" 2>/dev/null
    wait 2>/dev/null
}
trap cleanup EXIT

check "signs in on its own" "wait_for 30 log_has '$kSignedIn'"
check "asked no update question" "! question_shown"
check "logged once that the package manager updates" "[ \$(log_count '$kPackageNote') -eq 1 ]"
status=$(curl -s -o /dev/null -w '%{http_code}' -X POST "http://127.0.0.1:$server_port/admin/push" \
    -H 'Content-Type: application/json' \
    --data '{"user":"demo","type":"MSG01","title":"package-push","url":"","contents":"x"}')
check "the server delivered a push ($status)" "[ '$status' = 200 ]"
check "the program received it" "wait_for 10 log_has package-push"
real_program=$(readlink -f "$program")
check "nothing written beside the program" \
    "[ ! -e '$(dirname "$real_program")/Nuvik.ini' ] && [ ! -e '$(dirname "$real_program")/logs' ]"
check "settings and logs in the XDG folders" "[ -s '$settings' ] && ls '$logs'/logs_*.log >/dev/null"

kill -TERM "$pid"
if wait_for 10 bash -c "! kill -0 $pid 2>/dev/null"; then
    wait "$pid"
    rc=$?
    check "SIGTERM ends it with 0 ($rc)" "[ $rc -eq 0 ]"
else
    fail "the program did not end on SIGTERM"
fi

if [ "$failures" -ne 0 ]; then
    echo "--- program output"
    cat "$scratch/program.out"
    echo "--- log"
    cat "$logs"/*.log 2>/dev/null
    exit 1
fi
log "all checks passed"
