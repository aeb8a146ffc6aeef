#!/usr/bin/env bash
# Starts or stops the naming service (omniNames) and the activation daemon
# (wf_actd) on loopback, with their data under DIR.
#
#   scripts/services.sh start DIR    # prints the settings that reach them
#   scripts/services.sh stop DIR
#
# Ports: WF_NAMING (host:port, default 127.0.0.1:2809) and WF_ACTD_PORT
# (default 7890). The daemon binary: WF_ACTD_BIN, default build/src/platform/corba/wf_actd.
set -euo pipefail
cd "$(dirname "$0")/.."

cmd=${1:-}
dir=${2:-}
if [ -z "$cmd" ] || [ -z "$dir" ]; then
  echo "usage: $0 start|stop DIR" >&2
  exit 2
fi
naming=${WF_NAMING:-127.0.0.1:2809}
naming_port=${naming##*:}
actd_port=${WF_ACTD_PORT:-7890}
actd_bin=${WF_ACTD_BIN:-$PWD/build/src/platform/corba/wf_actd}

wait_port() {
  for _ in $(seq 1 100); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; then return 0; fi
    sleep 0.1
  done
  echo "nothing answers on 127.0.0.1:$1" >&2
  return 1
}

stop_pid() {
  local file=$1
  [ -f "$file" ] || return 0
  local pid
  pid=$(cat "$file")
  if kill "$pid" 2>/dev/null; then
    # An ended process that its new parent has not reaped yet counts as ended.
    for _ in $(seq 1 50); do
      case "$(ps -o stat= -p "$pid" 2>/dev/null)" in "" | Z*) break ;; esac
      sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null || true
  fi
  rm -f "$file"
}

# The pid file names a process that still runs.
running() {
  [ -f "$1" ] && kill -0 "$(cat "$1")" 2>/dev/null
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
    mkdir -p "$dir/names" "$dir/actd"
    first=()
    # -start only the first time; later runs read the data directory.
    if [ -z "$(ls -A "$dir/names")" ]; then first=(-start "$naming_port"); fi
    setsid omniNames "${first[@]}" -logdir "$dir/names" -ignoreport \
      -ORBendPoint "giop:tcp:127.0.0.1:$naming_port" >>"$dir/names.log" 2>&1 </dev/null &
    echo $! >"$dir/omniNames.pid"
    wait_port "$naming_port"
    WF_NAMING=$naming setsid "$actd_bin" -d "$dir/actd" -p "$actd_port" >>"$dir/actd.log" 2>&1 </dev/null &
    echo $! >"$dir/wf_actd.pid"
    wait_port "$actd_port"
    echo "export WF_NAMING=$naming WF_ACTD_PORT=$actd_port"
    ;;
  stop)
    stop_pid "$dir/wf_actd.pid"
    stop_pid "$dir/omniNames.pid"
    ;;
  *)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac
