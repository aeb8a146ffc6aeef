#!/usr/bin/env bash
# The system's main job, first form: one run of the sample workflow from a
# fresh clone. Installs what is missing, builds, makes a SQLite database from
# the schema, starts the naming service and the activation daemon on
# loopback, registers flowhost, allocates an instance, starts the partition
# with flowctl, sends the event it waits for through put, waits for the
# partition's normal end, prints what happened; then runs the
# order-processing workflow of examples/orders, whose automatic activities go
# to the wrapper servers, and stops every service it started.
#
#   bash scripts/run.sh
#
# WF_BUILD_DIR (default build) is the build directory; WF_KEEP_RUN=1 keeps
# the run directory with its logs. The engine server's start pause is off
# (WF_FLOWHOST_PAUSE_MS=0) unless WF_FLOWHOST_PAUSE_MS says otherwise.
# WF_DB_CONNECT naming a PostgreSQL database ("postgresql://host=H port=P
# dbname=D", with WF_DB_USER and WF_DB_PASSWORD_FILE) runs on that database,
# which must hold the schema (db/schema.postgresql.sql); without it the run
# makes a SQLite database of its own.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${WF_BUILD_DIR:-$ROOT/build}
WFTYPE=7

step() { printf '\n== %s\n' "$*"; }

step "installing and building"
bash "$ROOT/scripts/setup.sh"
cmake -S "$ROOT" -B "$BUILD" -G Ninja >/dev/null
cmake --build "$BUILD" --target flowhost flowctl installoc wf_flowclient wf_actd wf_actreg wf_dbschema \
  WrapperWM_Notify WrapperWM_Ware WrapperDepotFinder

RUN=$(mktemp -d /tmp/wf_run.XXXXXX)
cleanup() {
  bash "$ROOT/scripts/services.sh" stop "$RUN/services" || true
  rm -f "$RUN/pgpass"
  # An engine or wrapper server of a run that went wrong: the daemon logged its pid.
  local pid
  for pid in $(sed -n 's/.*started .* (pid \([0-9]*\)).*/\1/p' "$RUN/services/actd.log" 2>/dev/null); do
    if grep -qsE 'flowhost|Wrapper' "/proc/$pid/cmdline"; then kill "$pid" 2>/dev/null || true; fi
  done
  if [ "${WF_KEEP_RUN:-0}" = 1 ]; then echo "run directory kept: $RUN"; else rm -rf "$RUN"; fi
}
trap cleanup EXIT

# A free loopback port: one that nothing answers on.
free_port() {
  local p
  for _ in $(seq 1 50); do
    p=$((20000 + RANDOM % 40000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then echo "$p"; return 0; fi
  done
  return 1
}

step "preparing the sample workflow in $RUN"
for f in SAMPLE_AC SAMPLE_SC worklist.sh; do cp "$ROOT/examples/sample/$f" "$RUN/"; done
sed "s#@HOME@#$RUN#g" "$ROOT/examples/sample/WF7.config.in" >"$RUN/WF7.config"
for f in ORDERS_AC ORDERS_SC; do cp "$ROOT/examples/orders/$f" "$RUN/"; done
sed "s#@HOME@#$RUN#g" "$ROOT/examples/orders/WF8.config.in" >"$RUN/WF8.config"
sed "s#@HOME@#$RUN#g" "$ROOT/examples/sample/queryLookup.tbl.in" >"$RUN/queryLookup.tbl"
# Everything the engine and wrapper servers need is in the environment
# before they are registered and started.
case "${WF_DB_CONNECT:-}" in
  postgresql://*)
    # psql reads the same connect words; the password reaches it in a file.
    PSQL=(psql -X -q -v ON_ERROR_STOP=1 -At "${WF_DB_CONNECT#postgresql://}${WF_DB_USER:+ user=$WF_DB_USER}")
    password=${WF_DB_PASSWORD:-}
    [ -z "${WF_DB_PASSWORD_FILE:-}" ] || password=$(head -n 1 "$WF_DB_PASSWORD_FILE")
    (umask 077; printf '*:*:*:*:%s\n' "$(printf '%s' "$password" | sed 's/[\\:]/\\&/g')" >"$RUN/pgpass")
    unset password
    # sql [STATEMENT]: one statement, or a script on standard input.
    sql() { PGPASSFILE=$RUN/pgpass "${PSQL[@]}" ${1:+-c "$1"}; }
    echo "database: PostgreSQL, ${WF_DB_CONNECT#postgresql://}"
    ;;
  *)
    export WF_DB_CONNECT="sqlite3://db=$RUN/flowhost.db timeout=5"
    "$BUILD/src/platform/db/wf_dbschema" "$ROOT/db/schema.sqlite.sql"
    sql() { sqlite3 -bail "$RUN/flowhost.db" "$@"; }
    ;;
esac
export WFCONFIG=$RUN
# The log manager keeps its snapshots and lock file in the run directory.
# Its defaults contradict each other (snapshots, LOGGING Con, refuse BUFFER
# on): the file says BUFFER off, which is what the defaults come to.
export LM_CONFIGPATH=$RUN/lm
mkdir -p "$LM_CONFIGPATH"
printf 'DIRECTORY = %s\nBUFFER = off\n' "$RUN" >"$LM_CONFIGPATH/lm.cfg"
export WF_WORKLIST_QUERY_TABLE=$RUN/queryLookup.tbl
export WF_FLOWHOST_PAUSE_MS=${WF_FLOWHOST_PAUSE_MS:-0}
export WF_NAMING=127.0.0.1:$(free_port)
export WF_ACTD_PORT=$(free_port)
export WF_ACTD_DIR=$RUN/services/actd
export WF_ACTD_BIN=$BUILD/src/platform/corba/wf_actd

step "starting omniNames ($WF_NAMING) and the activation daemon (port $WF_ACTD_PORT)"
bash "$ROOT/scripts/services.sh" start "$RUN/services" >/dev/null
"$BUILD/src/platform/corba/wf_actreg" add 'flowhost*' "$BUILD/src/flowhost/flowhost"
"$BUILD/src/platform/corba/wf_actreg" list

step "allocating an instance of workflow type $WFTYPE"
set +e
out=$("$BUILD/src/wfq_implicit/installoc" "$WFTYPE")
status=$?
set -e
echo "$out"
[ "$status" -ne 1 ] || { echo "installoc failed" >&2; exit 1; }
WFID=$(echo "$out" | tail -n 1)
sql "insert into WFC_Processes values ($WFID, $WFTYPE, 1, 0)"

SERVER=flowhost${WFTYPE}_${WFID}_1
client() { "$BUILD/src/flowhost/wf_flowclient" "$WFTYPE" "$WFID" 1 "$@"; }
# "SERVER (pid N) ended with status S" once the daemon saw the engine end.
ended() { grep -o "$SERVER (pid [0-9]*) ended with status [0-9]*" "$RUN/services/actd.log" 2>/dev/null || true; }

# What happened, from the logs that exist; also after a failed step.
report() {
  step "what happened"
  echo "worklist.log:"
  sed 's/^/  /' "$RUN/worklist.log" 2>/dev/null || echo "  (no worklist entry)"
  echo "engine server output (activities, states, end):"
  grep -E "activity .* started|state .* entered|Debug Condition|dummy function|WF_EXIT|distrib_shutdown|Fifo-Server|attempt to set|returned -1|LookupWLQuery|failed|ERROR" \
    "$WF_ACTD_DIR/logs/$SERVER.log" 2>/dev/null | sed 's/^/  /' || true
  echo "daemon:"
  sed 's/^/  /' "$RUN/services/actd.log" 2>/dev/null || true
}
fail() {
  echo "$*" >&2
  report
  echo "the engine server's start-up, where most failures show:"
  sed -n '1,/starting step 1$/p' "$WF_ACTD_DIR/logs/$SERVER.log" 2>/dev/null |
    grep -vE '^(Flowhost::get|get called|length = |get-value)' | tail -n 40 | sed 's/^/  /' || true
  exit 1
}

step "starting partition 1 of instance $WFID with flowctl (engine start pause WF_FLOWHOST_PAUSE_MS=$WF_FLOWHOST_PAUSE_MS ms)"
"$BUILD/src/flowhost/flowctl" 127.0.0.1 "$WFTYPE" "$WFID" 1 || fail "flowctl failed"

# The engine server registers in the naming service, then the partition runs
# its placeholder and worklist activities and waits for GO_ENTER.
written=""
for _ in $(seq 1 600); do
  written=$(client get WM_NOTE_ACT_DATA_WRITTEN 2>/dev/null || true)
  [ "$written" = 1 ] && break
  [ -z "$(ended)" ] || break
  sleep 0.1
done
[ "$written" = 1 ] || fail "the worklist activity did not run"
echo "worklist entry written: WM_NOTE_ACT_DATA_WRITTEN=$written"

step "reporting to the engine through put"
client put COUNT=1 SAMPLE || fail "put COUNT=1 failed"
echo "put COUNT=1; get COUNT -> $(client get COUNT)"
client put _ENTER GO || fail "put _ENTER failed"
echo "put _ENTER for GO: the event GO_ENTER"

step "waiting for the partition's end"
for _ in $(seq 1 300); do
  [ -n "$(ended)" ] && break
  sleep 0.1
done

report
end=$(ended)
[ -n "$end" ] || { echo "the partition did not end" >&2; exit 1; }
echo "$end"
case "$end" in *"status 0") echo "the sample workflow ran to its end" ;; *) exit 1 ;; esac

# The order-processing workflow (type 8): the engine sends its automatic
# activities to the wrapper servers, which pick an actor, write the worklist,
# choose the store of the orders and report back until the workflow's exit.
step "order processing: registering the wrapper servers, filling the order tables"
for w in WM_NOTIFY:WrapperWM_Notify WM_WARE:WrapperWM_Ware DEPOTFINDER:WrapperDepotFinder; do
  "$BUILD/src/platform/corba/wf_actreg" add "Wrapper${w%%:*}" "$BUILD/src/ExtApps/Wrapper/${w#*:}"
done
set +e
out=$("$BUILD/src/wfq_implicit/installoc" 8)
status=$?
set -e
[ "$status" -ne 1 ] || { echo "installoc failed" >&2; exit 1; }
OID=$(echo "$out" | tail -n 1)
# The sample's rows replace those of an earlier run on the same database.
sql <<SQL
delete from act2url where activityname in ('NOTIFY_ACT', 'DEMANDWARE_ACT');
insert into act2url values ('NOTIFY_ACT', 'http://worklist/notify'), ('DEMANDWARE_ACT', 'http://worklist/ware');
delete from actors where id in (1, 2, 3);
insert into actors values (1, 'anna'), (2, 'bert'), (3, 'carl');
delete from rollenzuordnung where rollenname = 'CLERK';
insert into rollenzuordnung values ('CLERK', 1), ('CLERK', 2);
delete from PRODUCTS where ID in (100, 101);
insert into PRODUCTS values (100, 'Berlin'), (101, 'Hamburg');
insert into ORDERS values (8, $OID, 100, 'NEW'), (8, $OID, 101, 'NEW');
SQL
OSERVER=flowhost8_${OID}_1
oended() { grep -o "$OSERVER (pid [0-9]*) ended with status [0-9]*" "$RUN/services/actd.log" 2>/dev/null || true; }

step "starting partition 1 of order instance $OID with flowctl"
"$BUILD/src/flowhost/flowctl" 127.0.0.1 8 "$OID" 1 || { echo "flowctl failed" >&2; exit 1; }
for _ in $(seq 1 600); do
  [ -n "$(oended)" ] && break
  sleep 0.1
done

step "order processing: what happened"
for w in WrapperWM_NOTIFY WrapperDEPOTFINDER WrapperWM_WARE; do
  echo "$w:"
  grep -E "started for|Found actor|href=|Next store|Result:|No engine|exception|Semantic" \
    "$WF_ACTD_DIR/logs/$w.log" 2>/dev/null | sed 's/^/  /' || echo "  (did not run)"
done
echo "worklist (activity):"
sql "select username, name, workflow, href from activity where href like '%wftype=8&wfid=$OID&%'" | sed 's/^/  /'
echo "orders:"
sql "select O.PRODUCTID, P.STORE, O.STATE from ORDERS O, PRODUCTS P where O.WFTYPE=8 and O.WFID=$OID and O.PRODUCTID=P.ID" | sed 's/^/  /'
oend=$(oended)
[ -n "$oend" ] || { echo "the order partition did not end" >&2; exit 1; }
echo "$oend"
case "$oend" in *"status 0") echo "the order-processing workflow ran to its end" ;; *) exit 1 ;; esac
