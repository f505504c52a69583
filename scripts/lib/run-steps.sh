# shellcheck shell=bash disable=SC2034
# The steps of scripts/run, shared by a user's run and its headless check so that both do the
# same: build, install, the development server, first-run settings, the client, the sign-in wait
# and the README's push. Sourced by scripts/run; expects `root` (the checkout) to be set.

# shellcheck source=scramble.sh
source "$root/scripts/lib/scramble.sh"

demo_user=demo
demo_password=demo1234
default_server_port=8080
default_client_port=1234
# What a program folder needs built before `cmake --install` (the install rules' own list), and
# the two tools a run uses beside it.
run_targets=(nuvik-program-folder nuvik-devserver nuvik-push)
signed_in_line='SERVER 활성화에 성공하였습니다.'

# The README's push, word for word (only the port may differ).
readme_push_json='{"user":"demo","type":"MSG01","title":"안녕하세요","url":"https://example.com","contents":"첫 알림입니다."}'
readme_push_title_escaped='\uC548\uB155\uD558\uC138\uC694'  # 안녕하세요

push_command_text() {
  cat <<TEXT
  curl -X POST http://127.0.0.1:$1/admin/push -H 'Content-Type: application/json' \\
    --data '$readme_push_json'
TEXT
}

# readme_push PORT: sends the README's push; prints the HTTP status.
readme_push() {
  curl -s -o /dev/null -w '%{http_code}' --max-time 10 -X POST "http://127.0.0.1:$1/admin/push" \
    -H 'Content-Type: application/json' --data "$readme_push_json"
}

# build_program CONFIGURE_ARGS...: configures with the arguments and builds the run targets.
build_program() {
  local build_dir=$1
  shift
  cmake "$@" -B "$build_dir" && cmake --build "$build_dir" -j "$(nproc)" --target "${run_targets[@]}"
}

# install_program BUILD_DIR PROGRAM_FOLDER: the install's output goes to a log beside the folder
# and only its last lines are shown when it fails.
install_program() {
  local log="$2.install.log"
  mkdir -p "$(dirname "$2")"
  if ! cmake --install "$1" --prefix "$2" >"$log" 2>&1; then
    tail -5 "$log" >&2
    return 1
  fi
}

# The process id of a client running this program folder's Nuvik (also one whose file an install
# has since replaced), or nothing.
running_client() {
  local program="$1/Nuvik" exe link
  for exe in /proc/[0-9]*/exe; do
    link=$(readlink "$exe" 2>/dev/null) || continue
    if [ "${link% (deleted)}" = "$program" ]; then
      exe=${exe#/proc/}
      echo "${exe%/exe}"
      return 0
    fi
  done
  return 1
}

# port_listening PORT: something accepts connections on 127.0.0.1:PORT.
port_listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
# port_has_devserver PORT: what answers there names itself nuvik-devserver.
port_has_devserver() {
  curl -s -o /dev/null -D - --max-time 3 "http://127.0.0.1:$1/nuvik/lastVersion.txt" 2>/dev/null |
    tr -d '\r' | grep -qix 'server: nuvik-devserver'
}
# first_unused_port START: START or the next port above it that nothing listens on.
first_unused_port() {
  local port=$1
  while port_listening "$port"; do port=$((port + 1)); done
  echo "$port"
}

# start_devserver BUILD_DIR PORT LOG: starts the development server with the demo user on
# 127.0.0.1:PORT (0: a free port); sets devserver_pid and devserver_port once it listens.
start_devserver() {
  local log=$3 tries=100
  "$1/tools/nuvik-devserver/nuvik-devserver" --listen "127.0.0.1:$2" \
    --user "$demo_user:$demo_password" >"$log" 2>&1 &
  devserver_pid=$!
  devserver_port=
  while [ $tries -gt 0 ] && kill -0 "$devserver_pid" 2>/dev/null; do
    devserver_port=$(sed -n 's/^nuvik-devserver: listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$log")
    [ -n "$devserver_port" ] && return 0
    sleep 0.1
    tries=$((tries - 1))
  done
  kill "$devserver_pid" 2>/dev/null
  wait "$devserver_pid" 2>/dev/null
  devserver_pid=
  return 1
}

stop_devserver() {
  [ -n "${devserver_pid:-}" ] || return 0
  kill "$devserver_pid" 2>/dev/null
  wait "$devserver_pid" 2>/dev/null
  devserver_pid=
}


# write_first_run_settings PROGRAM_FOLDER SERVER_PORT CLIENT_PORT: settings that sign the demo user
# in on their own, about ten seconds after the client's page has loaded.
write_first_run_settings() {
  cat >"$1/Nuvik.ini" <<INI
[Login]
LoginID=$demo_user
Password=$(scramble "$demo_password")
[Start]
Winstart=0
AutoLog=1
[Option]
Sound=1
SoundName=$1/resources/sounds/nuvik-alert.wav
AlertTime=5
[Server]
ServerIP=127.0.0.1:$2
Port=$3
Encoding=EUC-KR
INI
}

# settings_server_port PROGRAM_FOLDER: the port of a loopback server the settings name, or nothing.
settings_server_port() {
  sed -n 's/^ServerIP=\(127\.0\.0\.1\|localhost\):\([0-9][0-9]*\)[[:space:]]*$/\2/p' "$1/Nuvik.ini" 2>/dev/null |
    tail -1
}

# The client's sign-ins so far, from its daily logs in the program folder.
sign_in_count() { cat "$1"/logs/*.log 2>/dev/null | grep -cF "$signed_in_line"; }

# wait_signed_in PROGRAM_FOLDER BEFORE SECONDS CLIENT_PID: true once the log holds more sign-ins
# than BEFORE; false when the client ends or SECONDS pass (0: no limit).
wait_signed_in() {
  local tries=$(($3 * 5))
  while [ "$3" -eq 0 ] || [ $tries -gt 0 ]; do
    [ "$(sign_in_count "$1")" -gt "$2" ] && return 0
    kill -0 "$4" 2>/dev/null || return 1
    sleep 0.2
    tries=$((tries - 1))
  done
  return 1
}
