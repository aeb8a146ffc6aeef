#!/usr/bin/env bash
# Starts or stops the naming service (omniNames) and the activation daemon
# (wf_actd) on loopback, with their data under DIR.
#
#   scripts/services.sh start DIR    # prints the settings that reach them
#   scripts/services.sh stop DIR [--leave-servers]
#
# Ports: WF_NAMING (host:port, default 127.0.0.1:2809) and WF_ACTD_PORT
# (default 7890). The daemon binary: WF_ACTD_BIN, default build/src/platform/corba/wf_actd.
# start fails (status 1, with the reason) when a port is taken or a service
# does not come up, and then leaves nothing running. stop ends the daemon,
# every server it started and the naming service, and says what it stopped;
# with --leave-servers the servers and the naming service keep running and
# the servers are named.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: $0 start DIR | stop DIR [--leave-servers]" >&2
  exit 2
}
cmd=${1:-}
dir=${2:-}
leave=0
if [ -z "$cmd" ] || [ -z "$dir" ]; then usage; fi
case "${3:-}" in
  "") ;;
  --leave-servers) [ "$cmd" = stop ] || usage; leave=1 ;;
  *) usage ;;
esac
naming=${WF_NAMING:-127.0.0.1:2809}
naming_port=${naming##*:}
actd_port=${WF_ACTD_PORT:-7890}
actd_bin=${WF_ACTD_BIN:-$PWD/build/src/platform/corba/wf_actd}

# The process exists and has not ended (an ended one waits as a zombie until
# whoever inherited it reaps it).
alive() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [ "${stat:0:1}" != Z ]
}

answers() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# Waits until the process PID answers on PORT; a message and false when it
# ends first or does not answer within 10 seconds.
wait_up() {
  local what=$1 pid=$2 port=$3 log=$4
  for _ in $(seq 1 100); do
    if ! alive "$pid"; then
      echo "$0: $what ended at its start; its log $log says:" >&2
      tail -n 5 "$log" | sed 's/^/  /' >&2
      return 1
    fi
    if answers "$port"; then return 0; fi
    sleep 0.1
  done
  echo "$0: $what does not answer on 127.0.0.1:$port; see $log" >&2
  return 1
}

stop_pid() {
  local file=$1
  [ -f "$file" ] || return 0
  local pid
  pid=$(cat "$file")
  if kill "$pid" 2>/dev/null; then
    for _ in $(seq 1 50); do alive "$pid" || break; sleep 0.1; done
    if alive "$pid"; then kill -9 "$pid" 2>/dev/null || true; fi
    [ -z "${2:-}" ] || echo "stopped $2 (pid $pid)"
  fi
  rm -f "$file"
}

# The pid file names a process that still runs.
running() {
  [ -f "$1" ] && alive "$(cat "$1")"
}

case "$cmd" in
  start)
    # A second start would overwrite the pid files with those of copies that
    # fail, and stop could no longer end the running services.
    for f in "$dir/omniNames.pid" "$dir/wf_actd.pid"; do
      if running "$f"; then
        echo "$0: services of $dir already run (pid $(cat "$f"))" >&2
        exit 1
      fi
    done
    for p in "$naming_port:the naming service (WF_NAMING)" "$actd_port:the activation daemon (WF_ACTD_PORT)"; do
      if answers "${p%%:*}"; then
        echo "$0: port ${p%%:*} on 127.0.0.1, meant for ${p#*:}, is in use by another program" >&2
        exit 1
      fi
    done
    mkdir -p "$dir/names" "$dir/actd"
    first=()
    # -start only the first time; later runs read the data directory.
    if [ -z "$(ls -A "$dir/names")" ]; then first=(-start "$naming_port"); fi
    setsid omniNames "${first[@]}" -logdir "$dir/names" -ignoreport \
      -ORBendPoint "giop:tcp:127.0.0.1:$naming_port" >>"$dir/names.log" 2>&1 </dev/null &
    echo $! >"$dir/omniNames.pid"
    if ! wait_up "the naming service (omniNames)" "$(cat "$dir/omniNames.pid")" "$naming_port" "$dir/names.log"; then
      stop_pid "$dir/omniNames.pid"
      exit 1
    fi
    WF_NAMING=$naming setsid "$actd_bin" -d "$dir/actd" -p "$actd_port" >>"$dir/actd.log" 2>&1 </dev/null &
    echo $! >"$dir/wf_actd.pid"
    if ! wait_up "the activation daemon ($actd_bin)" "$(cat "$dir/wf_actd.pid")" "$actd_port" "$dir/actd.log"; then
      stop_pid "$dir/wf_actd.pid"
      stop_pid "$dir/omniNames.pid"
      exit 1
    fi
    echo "export WF_NAMING=$naming WF_ACTD_PORT=$actd_port WF_ACTD_DIR=$(cd "$dir/actd" && pwd)"
    ;;
  stop)
    # The daemon first: its servers are then ended from its state file.
    status=0
    stop_pid "$dir/wf_actd.pid" "the activation daemon"
    if [ -d "$dir/actd" ]; then
      if [ "$leave" = 1 ]; then
        "$actd_bin" -d "$dir/actd" --list-servers || status=1
        echo "the servers above keep running, with the naming service; stop them with: $0 stop $dir"
      else
        "$actd_bin" -d "$dir/actd" --stop-servers || status=1
      fi
    fi
    [ "$leave" = 1 ] || stop_pid "$dir/omniNames.pid" "the naming service"
    exit "$status"
    ;;
  *)
    usage
    ;;
esac
