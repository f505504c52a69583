#!/bin/bash
# Whole-program figures on a virtual desktop with a tray host (run it through
# tests/gui/virtual-session.sh --tray): time from start to the tray icon, the process tree's PSS
# (client + WebKit processes) after start-up with its four windows and 10 s idle, and the time
# from a push accepted by the server to the popup on screen; then, in the same run, the PSS of
# four WebKitGTK views with the default settings loading the same pages (bench/default_views).
#   tests/gui/virtual-session.sh --tray bench/desktop-measure.sh build/dev
set -uo pipefail
build_dir=$(cd "${1:-build/dev}" && pwd)
scratch=${NUVIK_E2E_SCRATCH:?run through tests/gui/virtual-session.sh --tray}
prog="$scratch/prog"
now_ms() { date +%s%3N; }
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
wait_for() {
    local deadline=$(($(now_ms) + $1 * 1000)); shift
    while [ "$(now_ms)" -lt "$deadline" ]; do "$@" && return 0; sleep 0.02; done
    return 1
}
role_visible() {
    local w
    for w in $(xdotool search --onlyvisible --class Nuvik 2>/dev/null); do
        xprop -id "$w" WM_WINDOW_ROLE 2>/dev/null | grep -q "\"$1\"" && return 0
    done
    return 1
}
tray_icon() {
    local w
    for w in $(xdotool search --onlyvisible --name '^누리보$' 2>/dev/null); do
        eval "$(xdotool getwindowgeometry --shell "$w")"
        [ "$WIDTH" -le 64 ] && return 0
    done
    return 1
}
# PSS in kB of a process and all its descendants; the UI, web and network shares and the private
# total (USS) go to stderr. PSS divides shared library pages among every process on the machine
# that maps them, so other WebKit programs running at the time lower it: USS does not move.
tree_pss() {
    local pids=("$1") i=0 child total=0 pss ui=0 web=0 net=0 uss=0 web_in_tree=0
    while [ $i -lt ${#pids[@]} ]; do
        for child in $(cat /proc/"${pids[$i]}"/task/*/children 2>/dev/null); do pids+=("$child"); done
        i=$((i + 1))
    done
    for i in "${pids[@]}"; do
        pss=$(awk '/^Pss:/ {print $2}' /proc/"$i"/smaps_rollup 2>/dev/null)
        printf '  %-8s %-28s %8s kB\n' "$i" "$(tr '\0' ' ' </proc/"$i"/cmdline | cut -c1-28)" "${pss:-?}" >&2
        total=$((total + ${pss:-0}))
        uss=$((uss + $(awk '/^Private_(Clean|Dirty):/ {s += $2} END {print s + 0}' \
            /proc/"$i"/smaps_rollup 2>/dev/null)))
        case "$(tr '\0' ' ' </proc/"$i"/cmdline 2>/dev/null)" in
            *WebKitWebProcess*) web=$((web + ${pss:-0})) web_in_tree=$((web_in_tree + 1)) ;;
            *WebKitNetworkProcess*) net=$((net + ${pss:-0})) ;;
            *) ui=$((ui + ${pss:-0})) ;;
        esac
    done
    echo "  UI $((ui / 1024)) MB, web $((web / 1024)) MB, network $((net / 1024)) MB; USS $((uss / 1024)) MB" >&2
    echo "  other WebKit processes on the machine: $(($(pgrep -c WebKitWebProces) - web_in_tree))" >&2
    echo "$total"
}

cmake --install "$build_dir" --prefix "$prog" >/dev/null
server_port=$(free_port)
client_port=$(free_port)
"$build_dir/tools/nuvik-devserver/nuvik-devserver" --listen "127.0.0.1:$server_port" \
    --user demo:demo1234 >/dev/null 2>&1 &
server=$!
printf '[Option]\nAlertTime=1\nSound=0\n[Server]\nServerIP=127.0.0.1:%s\nPort=%s\n[Application]\nVersion=3.0.0\n' \
    "$server_port" "$client_port" >"$prog/Nuvik.ini"
wait_for 10 curl -s -o /dev/null "http://127.0.0.1:$server_port/"

start=$(now_ms)
"$prog/Nuvik" >/dev/null 2>&1 &
client=$!
wait_for 10 tray_icon && echo "start to tray icon: $(($(now_ms) - start)) ms"
wait_for 10 role_visible frmAlert && echo "start to splash:    $(($(now_ms) - start)) ms"
wait_for 10 role_visible frmClient
sleep 10
echo "process tree PSS after start-up and 10 s idle:"
nuvik_kb=$(tree_pss "$client")
echo "  total: $((nuvik_kb / 1024)) MB"

# Signed in by typing into the page, then timed pushes, each after the last popup hid (1 s).
w=$(for w in $(xdotool search --onlyvisible --class Nuvik); do
    xprop -id "$w" WM_WINDOW_ROLE | grep -q '"frmClient"' && echo "$w"; done | head -1)
xdotool mousemove --window "$w" 200 305 click 1; sleep 0.3; xdotool type --delay 30 demo
xdotool mousemove --window "$w" 200 366 click 1; sleep 0.3; xdotool type --delay 30 demo1234
xdotool key Return
sleep 3
popup_hidden() { ! role_visible frmMSG01; }
for n in 1 2 3 4 5; do
    wait_for 10 popup_hidden
    sent=$(now_ms)
    curl -s -o /dev/null -X POST "http://127.0.0.1:$server_port/admin/push" -H 'Content-Type: application/json' \
        --data "{\"user\":\"demo\",\"type\":\"MSG01\",\"title\":\"bench $n\",\"url\":\"\",\"contents\":\"\"}"
    accepted=$(now_ms)
    wait_for 10 role_visible frmMSG01 &&
        echo "push $n: delivered in $((accepted - sent)) ms, popup on screen $(($(now_ms) - accepted)) ms later (1000 ms of it is the coalescing wait)"
done
echo "process tree PSS after five messages:"
echo "  total: $(($(tree_pss "$client") / 1024)) MB"
kill "$client" "$server" 2>/dev/null
wait 2>/dev/null

# The same four pages in four default views, measured after the same 10 s idle.
res="$prog/resources"
"$build_dir/bench/default_views" "$res/about.html" "$res/main.html" "$res/main.html" \
    "$res/popup.html" >/dev/null 2>&1 &
views=$!
sleep 12
echo "four default WebKitGTK views, PSS after 10 s idle:"
views_kb=$(tree_pss "$views")
echo "  total: $((views_kb / 1024)) MB"
echo "program / default views: $((nuvik_kb * 100 / views_kb)) % (budget: at most 50 %)"
kill "$views" 2>/dev/null
wait 2>/dev/null
