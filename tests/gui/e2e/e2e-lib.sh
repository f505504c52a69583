# Helpers shared by the desktop tests: checks, waiting, the program's windows by X role, the tray
# icon and its menu, the program installed and the development server started, pushes through it,
# and the program's log. Sourced by a test that sets build_dir (and devserver, the development
# server's program, when it starts one).

# shellcheck source=../../../scripts/lib/scramble.sh
. "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/lib/scramble.sh"

# Every test's throw-away folder (made by virtual-session.sh), the program folder in it, the folder
# that keeps screenshots (NUVIK_E2E_SHOTS; none kept when unset), and the count of failed checks.
scratch=${NUVIK_E2E_SCRATCH:?run inside tests/gui/virtual-session.sh}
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

# The build in $build_dir installed as the program folder $prog.
install_program() { cmake --install "$build_dir" --prefix "$prog" >/dev/null || { echo "install failed"; exit 1; }; }
# The development server on a free port with the demo user and any further options given; sets
# server_port and server_pid, and client_port, a free port for the program to listen on.
start_devserver() {
    server_port=$(free_port)
    client_port=$(free_port)
    "$devserver" --listen "127.0.0.1:$server_port" --user demo:demo1234 "$@" \
        >"$scratch/devserver.log" 2>&1 &
    server_pid=$!
}
push() { curl -s -o /dev/null -w '%{http_code}' -X POST "http://127.0.0.1:$server_port/admin/push" \
    -H 'Content-Type: application/json' --data "$1"; }
# A push to demo of a message titled $1 (every field must be there); prints the HTTP status.
push_title() { push "{\"user\":\"demo\",\"type\":\"MSG01\",\"title\":\"$1\",\"url\":\"\",\"contents\":\"\"}"; }
log_has() { grep -qF -- "$1" "$prog"/logs/*.log 2>/dev/null; }
sign_ins() { cat "$prog"/logs/*.log 2>/dev/null | grep -cF 'SERVER 활성화에 성공하였습니다.'; }

# Types the demo user's ID and password into the client window's sign-in page (over what the
# fields held) and presses Enter.
sign_in_by_typing() {
    local client
    client=$(window_of frmClient) || return 1
    xdotool mousemove --window "$client" 200 298 click 1
    sleep 0.3
    xdotool key ctrl+a
    xdotool type --delay 30 demo
    xdotool mousemove --window "$client" 200 358 click 1
    sleep 0.3
    xdotool key ctrl+a
    xdotool type --delay 30 demo1234
    xdotool key Return
}

# The program's message boxes on screen (titled $1).
boxes() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null; }
# Closes every box titled $1 with Enter, newest first, until none is left; prints how many.
dismiss_boxes() {
    local n=0 w
    while w=$(boxes "$1" | tail -1) && [ -n "$w" ] && [ $n -lt 50 ]; do
        xdotool windowactivate --sync "$w" 2>/dev/null
        xdotool key Return
        sleep 0.3
        n=$((n + 1))
    done
    echo "$n"
}
