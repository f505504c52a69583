#!/bin/bash
# Whole-program figures on a virtual desktop with a tray host (run it through
# tests/gui/virtual-session.sh --tray): time from start to the tray icon, the process tree's PSS
# (client + WebKit processes) after start-up with its four windows and 10 s idle, and the time
# from a push accepted by the server to the popup on screen; then, in the same run, the PSS of
# four WebKitGTK views with the default settings loading the same pages (bench/default_views).
# Between them, signed in: the tree with the web engine released (every window hidden, 60 s),
# pushes and a tray double-click from the released state, the client window shown with 100
# messages, intake of 25,000 messages with the window hidden and the tree holding them, and a
# popup with four 1 MB messages stored. "Painted" is when a screenshot of the window first matches
# the settled one (sampled as fast as screenshots allow; the sample count says how fine).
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
xdotool mousemove --window "$w" 200 298 click 1; sleep 0.3; xdotool type --delay 30 demo
xdotool mousemove --window "$w" 200 358 click 1; sleep 0.3; xdotool type --delay 30 demo1234
xdotool key Return
sleep 3
popup_hidden() { ! role_visible frmMSG01; }
client_hidden() { ! role_visible frmClient; }
released() { [ "$(grep -cF 'Every window hidden: the pages' "$prog"/logs/*.log)" -gt "$1" ]; }
releases() { grep -cF 'Every window hidden: the pages' "$prog"/logs/*.log; }
window_id() { for w in $(xdotool search --onlyvisible --class Nuvik 2>/dev/null); do
    xprop -id "$w" WM_WINDOW_ROLE | grep -q "\"$1\"" && echo "$w" && return 0; done; return 1; }
tray_icon_window() {
    local w
    for w in $(xdotool search --onlyvisible --name '^누리보$' 2>/dev/null); do
        eval "$(xdotool getwindowgeometry --shell "$w")"
        [ "$WIDTH" -le 64 ] && echo "$w" && return 0
    done
    return 1
}
# A search of the window tree can come back empty while another client's windows are being
# destroyed (the page host ending at a release), so the icon is looked for again for a while.
tray_double_click() {
    local w deadline=$(($(now_ms) + 3000))
    until w=$(tray_icon_window); do
        [ "$(now_ms)" -lt "$deadline" ] || return 1
        sleep 0.05
    done
    xdotool mousemove --window "$w" 8 8 click --repeat 2 --delay 80 1
}
# Shows the client window from the tray and prints the milliseconds until it was on screen and
# until its picture first matched the settled one (sampled as fast as screenshots allow).
show_client_timed() {
    local shots="$scratch/shots" t0 w i n=0
    rm -rf "$shots"; mkdir -p "$shots"
    wait_for 3 tray_icon_window >/dev/null
    t0=$(now_ms)
    tray_double_click
    wait_for 5 role_visible frmClient
    local on_screen=$(($(now_ms) - t0))
    w=$(window_id frmClient) || { echo "not on screen after $on_screen ms"; return; }
    while [ $(($(now_ms) - t0)) -lt 2000 ]; do
        import -window "$w" "$shots/$(($(now_ms) - t0)).png" 2>/dev/null; n=$((n + 1))
    done
    sleep 1
    import -window "$w" "$shots/final.png" 2>/dev/null
    local painted=none
    for i in $(ls "$shots" | grep -v final | sort -n); do
        if [ "$(compare -metric AE -fuzz 8% "$shots/$i" "$shots/final.png" null: 2>&1 | cut -d' ' -f1)" -lt 500 ] 2>/dev/null; then
            painted=${i%.png}; break
        fi
    done
    echo "on screen after $on_screen ms, its list painted by $painted ms ($n samples in 2 s)"
}
sessions() { grep -o '"sessionId":"[0-9a-f]*"' "$prog"/logs/*.log | tail -1 | cut -d'"' -f4; }

# ---- the web engine released: every window hidden since the sign-in
before=$(releases)
wait_for 40 released "$before" && echo "released $(grep -F 'Every window hidden: the pages' "$prog"/logs/*.log | tail -1 | cut -c12-19) (signed in, client window hidden)"
sleep 60
echo "process tree PSS, signed in, every window hidden, after 60 s idle (budget 90 MB):"
echo "  total: $(($(tree_pss "$client") / 1024)) MB"
for n in 1 2 3; do
    before=$(releases)
    wait_for 30 released "$before"
    sent=$(now_ms)
    curl -s -o /dev/null -X POST "http://127.0.0.1:$server_port/admin/push" -H 'Content-Type: application/json' \
        --data "{\"user\":\"demo\",\"type\":\"MSG01\",\"title\":\"released $n\",\"url\":\"\",\"contents\":\"\"}"
    accepted=$(now_ms)
    wait_for 10 role_visible frmMSG01 &&
        echo "push from the released state $n: popup on screen $(($(now_ms) - accepted)) ms after it was accepted (budget 1100 ms)"
done
before=$(releases)
wait_for 30 released "$before"
echo "tray double-click from the released state: $(show_client_timed) (budget 400 ms)"
xdotool key Escape; xdotool mousemove 10 10
wait_for 5 popup_hidden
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

# ---- the client window shown with 100 messages
key=$(sessions)
push_raw() { python3 "$scratch/pusher.py" "$client_port" "$key" "$@"; }
cat >"$scratch/pusher.py" <<'PY'
import json, socket, sys, time
port, key, count, size = int(sys.argv[1]), sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
start = time.time()
for i in range(count):
    body = json.dumps({"sessionId": key, "id": "b%d" % i, "type": "MSG01", "title": "message %d" % i,
                       "url": "", "contents": "x" * size}).encode()
    for attempt in range(50):
        try:
            s = socket.create_connection(("127.0.0.1", port)); break
        except OSError:
            time.sleep(0.01)
    s.sendall(body); s.shutdown(socket.SHUT_WR); s.recv(1); s.close()
    if i == 0 and len(sys.argv) > 5:
        # When the first message was sent, for timings that must not count the interpreter's start.
        open(sys.argv[5], "w").write("%d" % int(start * 1000))
print("%d messages of %d bytes sent in %.2f s: %.0f msgs/s" % (count, len(body), time.time() - start, count / (time.time() - start)))
PY
push_raw 95 200 >/dev/null
sleep 3
tray_double_click; wait_for 5 role_visible frmClient; sleep 3
echo "process tree PSS, client window shown with 100 messages (budget 195 MB and half of four default views):"
shown_kb=$(tree_pss "$client")
echo "  total: $((shown_kb / 1024)) MB"

# ---- 25,000 stored messages of about 300 bytes, the client window hidden
xdotool key Escape
wait_for 5 client_hidden || { tray_double_click; sleep 1; }
before=$(accepted_count() { grep -c '"sessionId"' "$prog"/logs/*.log; }; accepted_count)
echo "sustained intake with the client window hidden: $(push_raw 24900 180)"
wait_for 60 bash -c "[ \$(grep -c '\"sessionId\"' $prog/logs/*.log) -ge $((before + 24900)) ]" &&
    echo "  all $(( $(grep -c '"sessionId"' "$prog"/logs/*.log) - before )) accepted and logged"
before=$(releases)
wait_for 40 released "$before"
sleep 5
echo "process tree PSS, every window hidden, 25,000 stored messages (budget 130 MB):"
echo "  total: $(($(tree_pss "$client") / 1024)) MB"
before=$(releases)
push_raw 1 100 "$scratch/sent" >/dev/null
wait_for 10 role_visible frmMSG01 && echo "push with 25,000 stored: popup on screen $(($(now_ms) - $(cat "$scratch/sent"))) ms after it was sent"
wait_for 5 popup_hidden
wait_for 40 released "$before"
echo "client window shown with 25,000 stored, from the released state: $(show_client_timed) (budget 500 ms)"
xdotool key Escape
wait_for 5 client_hidden || true

# ---- four messages of about 1 MB stored, then a small one
push_raw 4 1000000 >/dev/null
wait_for 10 popup_hidden; sleep 1.5; wait_for 10 popup_hidden
push_raw 1 100 "$scratch/sent" >/dev/null
wait_for 10 role_visible frmMSG01 && echo "push with four 1 MB messages stored: popup on screen $(($(now_ms) - $(cat "$scratch/sent"))) ms after it was sent (budget 1100 ms)"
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
echo "program after start-up / default views: $((nuvik_kb * 100 / views_kb)) %"
echo "program with the client window shown and 100 messages / default views: $((shown_kb * 100 / views_kb)) % (budget: at most 50 %)"
kill "$views" 2>/dev/null
wait 2>/dev/null
