/*
 * Restores a run from the database and reads its log for export. Readers ending in _Con take the
 * snapshot tables, those ending in _con the records of WFLOG, of which mostly the latest per key
 * counts. Nearly all go through read_rows, which sets the run's keys in the shared struct h,
 * fetches each row into it and calls a handler without arguments. The handlers write the value to
 * the lm_ tables and pass it to the chart through the lm_wfe_ calls. Since h is shared, a handler
 * must not start another read_rows.
 */
#include "logman/dbreaders.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "logman/bridge.h"
#include "logman/export.h"
#include "logman/index.h"
#include "logman/logfault.h"
#include "logman/loggers.h"
#include "logman/recovery.h"
#include "logman/restore.h"
#include "logman/startup.h"
#include "logman/textutil.h"
#include "platform/db/esql.h"
#include "runtime/dbs.h"

// Host variables of the readers.
// WERT is a TEXT column: its value is read whole.
enum { LM_TYP_SIZE = 21 };
// The first four fields are inputs that init sets again for each query; the rest is overwritten by
// each fetched row, so a handler's values last only until the next fetch. ind0 is the NULL
// indicator that belongs to wert.
static struct {
    int wftype, wfid, pid, last_step;
    int id, time, step, lsn, schedcount, data, prev;
    char typ[LM_TYP_SIZE];
    std::string wert;
    short ind0;
} h;

static void init(const char *name) {
    h.wftype = lm_wftype;
    h.wfid = lm_wfid;
    h.pid = lm_pid;
    h.last_step = lm_last_step;
    err_fctname = name;
}

// Runs the query and hands each row to handle, until the last row or the
// first error (reported).  A NULL WERT reads as the empty text: the
// database stores the empty text as NULL.
static void read_rows(const char *name, const char *sql, esql_vars in, esql_vars out, void (*handle)(void)) {
    init(name);
    esql_cursor cur;
    // A cursor that failed to open is left without esql_close; once it is open, both ways out of
    // the loop reach the close.
    if (esql_open(cur, sql, in) < 0) {
        lm_dbs_error();
        return;
    }
    for (;;) {
        // Cleared before each fetch, so that a NULL column cannot show the text of the row before.
        h.wert.clear();
        h.typ[0] = '\0';
        h.ind0 = 0;
        esql_fetch(cur, out);
        // Tested right after the fetch, because a handler may run its own statement and overwrite
        // esql_status. The handler is reached only for a row that was fetched without error.
        if (esql_status.code < 0) {
            lm_dbs_error();
            break;
        }
        if (esql_status.code == ESQL_NOTFOUND) break;
        if (h.ind0 < 0) h.wert.clear();
        handle();
    }
    esql_close(cur);
}

// Inputs by address: read when the cursor opens, after init.
#define RUN_IN {&h.wftype, &h.wfid, &h.pid}
#define WERT esql_var(&h.wert, &h.ind0)
// The size passed on leaves room for 20 characters and the terminator.
#define TYP esql_var(h.typ, sizeof h.typ)

// Guards the tables against ids in the database that this chart does not have: with a count of 5,
// ids 0 to 4 pass and a row with id 5 is skipped by its handler.
static bool in_table(int id, int32_t count) { return id >= 0 && id < count; }

// ---------------------------------------------------------------- snapshot tables

void dbs_lm_read_timeouts_Con(void) {
    // Here wert carries DAUER, the duration as text, and h.time the begin. Rows whose begin is 0
    // are not restored.
    read_rows("dbs_lm_read_timeouts_Con",
              "select ID ,DAUER ,BEGINN  from WFTIMEOUTS where (((WFTYPE=:b0 and WFID=:b1) and PID=:b2) and "
              "BEGINN<>0) order by BEGINN",
              RUN_IN, {&h.id, WERT, &h.time}, [] { lm_save_timeout(h.id, h.wert.c_str(), h.time); });
}

void dbs_lm_read_states_Con(void) {
    // Only hands the values to lm_save_state. Entering and exiting the states is left to
    // lm_wfe_set_conf, which runs this reader through lm_init_conf and then walks all states.
    read_rows("dbs_lm_read_states_Con",
              "select CON ,WERT  from WFSTATES where ((WFTYPE=:b0 and WFID=:b1) and PID=:b2) order by CON", RUN_IN,
              {&h.id, WERT}, [] { lm_save_state(h.id, h.wert.c_str()); });
}

void dbs_lm_read_activities_Con(void) {
    // Only rows with WERT 1 come, the started activities. One of the initial configuration that is
    // missing here is stopped later by lm_wfe_stop_unrestored.
    read_rows("dbs_lm_read_activities_Con",
              "select ID ,SCHEDCOUNT ,DATA ,PREV  from WFACTIVITIES where (((WFTYPE=:b0 and WFID=:b1) and PID=:b2) "
              "and WERT=1) order by ID",
              RUN_IN, {&h.id, &h.schedcount, &h.data, &h.prev}, [] {
                  if (!in_table(h.id, lm_activity_count)) return;
                  lmiActivityEntry *e = &lm_activity_table[h.id];
                  // Set before the start, so that the activity's first scheduler call already
                  // finds the count it has to reach.
                  e->recschedcount = h.schedcount;
                  lm_wfe_start(e->record);
                  // A PREV of 0 puts the activity on the list for lm_wfe_redispatch; any other
                  // value changes nothing.
                  lm_wfe_set_prev_act_status(e->record, h.prev);
              });
}

void dbs_lm_read_events_Con(void) {
    // WERT holds a step number in this table, so only the events of the last step are generated
    // again. It is the first placeholder of the query, which is why last_step leads the inputs
    // instead of RUN_IN. In a restore mode lm_wfe_gen holds the events until the update phase is
    // over.
    read_rows("dbs_lm_read_events_Con",
              "select ID  from WFEVENTS where (((WERT=:b0 and WFTYPE=:b1) and WFID=:b2) and PID=:b3) order by ID",
              {&h.last_step, &h.wftype, &h.wfid, &h.pid}, {&h.id}, [] {
                  if (in_table(h.id, lm_event_count)) lm_wfe_gen(lm_event_table[h.id].record);
              });
}

void dbs_lm_read_strings_Con(void) {
    read_rows("dbs_lm_read_strings_Con",
              "select ID ,WERT  from WFSTRINGS where ((WFTYPE=:b0 and WFID=:b1) and PID=:b2) order by ID", RUN_IN,
              {&h.id, WERT}, [] {
                  if (!in_table(h.id, lm_string_count)) return;
                  lmiStringEntry *e = &lm_string_table[h.id];
                  // The table takes the text first and the chart is then given the table's value,
                  // so that both hold the same. It also matters because h.wert is reused for the
                  // next row.
                  lm_set_string_value(e, h.wert.c_str());
                  lm_wfe_sets(e->record, e->value);
              });
}

void dbs_lm_read_integers_Con(void) {
    read_rows("dbs_lm_read_integers_Con",
              "select ID ,WERT  from WFINTEGERS where ((WFTYPE=:b0 and WFID=:b1) and PID=:b2) order by ID", RUN_IN,
              {&h.id, WERT}, [] {
                  if (!in_table(h.id, lm_integer_count)) return;
                  // Text without leading digits, and so also a NULL column, becomes 0.
                  lm_integer_table[h.id].value = atoi(h.wert.c_str());
                  lm_wfe_seti(lm_integer_table[h.id].record, lm_integer_table[h.id].value);
              });
}

void dbs_lm_read_reals_Con(void) {
    read_rows("dbs_lm_read_reals_Con",
              "select ID ,WERT  from WFREALS where ((WFTYPE=:b0 and WFID=:b1) and PID=:b2) order by ID", RUN_IN,
              {&h.id, WERT}, [] {
                  if (!in_table(h.id, lm_real_count)) return;
                  // As with integers, a NULL column becomes 0.
                  lm_real_table[h.id].value = atof(h.wert.c_str());
                  lm_wfe_setd(lm_real_table[h.id].record, lm_real_table[h.id].value);
              });
}

void dbs_lm_read_conditions_Con(void) {
    // Rows with WERT -1 are left out, so those conditions keep the value they have. The value is a
    // number here, whereas WFLOG stores a word.
    read_rows("dbs_lm_read_conditions_Con",
              "select ID ,WERT  from WFCONDITIONS where (((WERT<>(-1) and WFTYPE=:b0) and WFID=:b1) and PID=:b2) "
              "order by ID",
              RUN_IN, {&h.id, WERT}, [] {
                  if (!in_table(h.id, lm_condition_count)) return;
                  lm_condition_table[h.id].value = atoi(h.wert.c_str());
                  lm_wfe_setc(lm_condition_table[h.id].record, lm_condition_table[h.id].value);
              });
}

void dbs_lm_read_userdata_Con(void) {
    lm_trace("dbs_lm_read_userdata_Con", "started\n");
    read_rows("dbs_lm_read_userdata_Con",
              "select ID ,WERT  from WFUSERDATA where ((WFTYPE=:b0 and WFID=:b1) and PID=:b2) order by ID", RUN_IN,
              {&h.id, WERT}, [] {
                  lm_trace("dbs_lm_read_userdata_Con", "found logsatz\n");
                  // The id is handed on without a table check, because user data lives in a list
                  // and not in one of the counted tables.
                  lm_set_user_data_in_list(h.id, h.wert.c_str());
              });
    lm_trace("dbs_lm_read_userdata_Con", "cursor closed:\n");
}

// ---------------------------------------------------------------- latest records of WFLOG

// The run's records of the kinds that cond selects which no later record
// (higher LSN) of the same key follows, in LSN order; records of one key
// that share the highest LSN come all, as do records without LSN or id
// (which no record can follow).  One pass over the run's records
// with any plan: the correlated form "not exists (... wf2.LSN>wf1.LSN)"
// ran as a nested loop over the whole run on a database that had no
// statistics of the table yet, which made recovery grow with the square of
// the run's length.
#define LATEST(columns, cond, key)                                                                   \
    "select " columns "  from (select " columns " ,LSN LATEST_LSN ,max(LSN) over (partition by " key \
    ") LAST_LSN  from WFLOG where (((WFTYPE=:b0 and WFID=:b1) and PID=:b2) and " cond ")) WF1 where "  \
    "((LATEST_LSN is null or LATEST_LSN=LAST_LSN) or ID is null) order by LATEST_LSN"

void dbs_lm_read_timeouts_con(void) {
    // Takes all TIMEOUT records and not just the latest per id. In LSN order a later record of an
    // id reaches lm_save_timeout after the earlier ones.
    read_rows("dbs_lm_read_timeouts_con",
              "select ID ,WERT , time   from WFLOG where (((WFTYPE=:b0 and WFID=:b1) and PID=:b2) and "
              "TYP='TIMEOUT') order by LSN",
              RUN_IN, {&h.id, WERT, &h.time}, [] { lm_save_timeout(h.id, h.wert.c_str(), h.time); });
}

void dbs_lm_read_states_con(void) {
    // Example: state 4 has records with LSN 10 and 17, state 7 one with LSN 12. The highest LSN
    // per id is 17 and 12, so the record with 10 drops out and the rows come as state 7, then
    // state 4.
    read_rows("dbs_lm_read_states_con",
              LATEST("ID ,WERT", "TYP='STATE'", "ID"), RUN_IN, {&h.id, WERT}, [] { lm_save_state(h.id, h.wert.c_str()); });
}

// The activity's recschedcount from its latest SCHEDULER record, if any.
void dbs_lm_read_scheduler_con(void) {
    // Called from the handler of dbs_lm_read_activities_con, so the id comes from the row now in
    // h. The result goes to local variables to leave that row intact; init only sets the same run
    // keys again and changes err_fctname.
    int id = h.id;
    init("dbs_lm_read_scheduler_con");
    std::string wert;
    short ind = 0;
    // The inputs are listed once per occurrence in the text: type, run, process and id for the
    // outer query and the same four again for the inner one.
    esql_exec("select WERT into :b0:b1  from WFLOG wf1 where (((((WFTYPE=:b2 and WFID=:b3) and PID=:b4) and "
              "TYP='SCHEDULER') and ID=:b5) and  not exists (select *  from WFLOG wf2 where (((((WFTYPE=:b2 and "
              "WFID=:b3) and PID=:b4) and TYP='SCHEDULER') and ID=:b5) and wf2.LSN>wf1.LSN)))",
              {esql_var(&wert, &ind), h.wftype, h.wfid, h.pid, id, h.wftype, h.wfid, h.pid, id});
    if (esql_status.code < 0) {
        lm_dbs_error();
        return;
    }
    // Without a record the activity keeps the recschedcount it had.
    if (esql_status.code == ESQL_NOTFOUND || !in_table(id, lm_activity_count)) return;
    if (ind < 0) wert.clear();
    // As long as the whole text plus the terminator, so that even a text of a single word fits.
    std::string word(wert.size() + 1, '\0');
    lm_firstword(wert.c_str(), &word[0]);
    lm_activity_table[id].recschedcount = atoi(word.c_str());
}

void dbs_lm_read_activities_con(void) {
    lm_trace("dbs_lm_read_activities_con", "started\n");
    lm_trace("dbs_lm_read_activities_con", "opening cursor:\n");
    read_rows("dbs_lm_read_activities_con",
              LATEST("ID ,WERT ,STEP ,LSN", "TYP='ACTIVITY'", "ID"), RUN_IN, {&h.id, WERT, &h.step, &h.lsn}, [] {
                  lm_trace("dbs_lm_read_activities_con", "found logsatz\n");
                  if (!in_table(h.id, lm_activity_count)) return;
                  lmiActivityEntry *e = &lm_activity_table[h.id];
                  // Any other text, the empty one of a NULL included, counts as stopped.
                  int started = strcmp(h.wert.c_str(), "STARTED") == 0 ? 1 : 0;
                  // An activity already at the logged status is neither started nor stopped again.
                  if (e->status != started) {
                      if (started) {
                          // The count is loaded before the start, as in the snapshot reader, so
                          // that replay has its target from the first scheduler call. The call
                          // leaves its own name in err_fctname, so the next line puts this
                          // reader's name back.
                          dbs_lm_read_scheduler_con();
                          err_fctname = "dbs_lm_read_activities_con";
                          lm_wfe_start(e->record);
                      } else {
                          lm_wfe_seta(e->record, 0);
                      }
                  }
                  // A start counts as sent once a DISPATCHED record of a
                  // committed step follows it.
                  int p = 1;
                  if (started) {
                      int dispatched = 0;
                      int id = h.id, lsn = h.lsn;
                      // Example: a start at LSN 40 with a DISPATCHED record at 45 counts 1 and
                      // gives p = 1. If the only such record is at 31, it belongs to an earlier
                      // start; the count is 0, p is 0 and the start is dispatched again after the
                      // recovery.
                      esql_exec("select count(*)  into :b0  from WFLOG where (((((WFTYPE=:b1 and WFID=:b2) and "
                                "PID=:b3) and TYP='DISPATCHED') and ID=:b4) and LSN>:b5)",
                                {&dispatched, h.wftype, h.wfid, h.pid, id, lsn});
                      if (esql_status.code < 0) lm_dbs_error();
                      err_fctname = "dbs_lm_read_activities_con";
                      p = dispatched > 0 ? 1 : 0;
                  }
                  // For a stopped activity p is still 1, which the call ignores.
                  lm_wfe_set_prev_act_status(e->record, p);
                  lm_trace("dbs_lm_read_activities_con", "prev_status gesetzt\n");
              });
    lm_trace("dbs_lm_read_activities_con", "cursor closed:\n");
}

void dbs_lm_read_events_con(void) {
    // Selects by step and not by latest record: an event has no lasting value, so only those of
    // the last step still matter. An event logged twice in that step is passed on twice.
    read_rows("dbs_lm_read_events_con",
              "select ID  from WFLOG where ((((STEP=:b0 and TYP='EVENT') and WFTYPE=:b1) and WFID=:b2) and PID=:b3) "
              "order by LSN",
              {&h.last_step, &h.wftype, &h.wfid, &h.pid}, {&h.id}, [] {
                  if (in_table(h.id, lm_event_count)) lm_wfe_gen(lm_event_table[h.id].record);
              });
}

void dbs_lm_read_data_items_and_conditions_con(void) {
    // The key is TYP and ID together because each kind has its own table and ids: INTEGER 3 and
    // STRING 3 are different items and each keeps its latest record. One query for the four kinds
    // also keeps their LSN order across kinds.
    read_rows("dbs_lm_read_data_items_and_conditions_con",
              LATEST("TYP ,ID ,WERT", "(((TYP='CONDITION' or TYP='INTEGER') or TYP='STRING') or TYP='REAL')",
                     "TYP ,ID"),
              RUN_IN, {TYP, &h.id, WERT}, [] {
                  int id = h.id;
                  // Kind and range are tested together, so a row with an id outside its table
                  // matches no branch and is skipped.
                  if (strcmp(h.typ, "CONDITION") == 0 && in_table(id, lm_condition_count)) {
                      // The log has the word TRUE; any other text, the empty one included, sets
                      // the condition to 0.
                      lm_condition_table[id].value = strcmp(h.wert.c_str(), "TRUE") == 0 ? 1 : 0;
                      lm_wfe_setc(lm_condition_table[id].record, lm_condition_table[id].value);
                  } else if (strcmp(h.typ, "INTEGER") == 0 && in_table(id, lm_integer_count)) {
                      lm_integer_table[id].value = atoi(h.wert.c_str());
                      lm_wfe_seti(lm_integer_table[id].record, lm_integer_table[id].value);
                  } else if (strcmp(h.typ, "REAL") == 0 && in_table(id, lm_real_count)) {
                      lm_real_table[id].value = atof(h.wert.c_str());
                      lm_wfe_setd(lm_real_table[id].record, lm_real_table[id].value);
                  } else if (strcmp(h.typ, "STRING") == 0 && in_table(id, lm_string_count)) {
                      lmiStringEntry *e = &lm_string_table[id];
                      lm_set_string_value(e, h.wert.c_str());
                      lm_wfe_sets(e->record, e->value);
                  }
              });
}

void dbs_lm_read_userdata_con(void) {
    lm_trace("dbs_lm_read_userdata_con", "started\n");
    // Only the latest text per id is put in the list, and a NULL clears nothing but arrives as the
    // empty text.
    read_rows("dbs_lm_read_userdata_con",
              LATEST("ID ,WERT ,STEP", "TYP='USERDATA'", "ID"), RUN_IN, {&h.id, WERT, &h.step}, [] {
                  lm_trace("dbs_lm_read_userdata_con", "found logsatz\n");
                  lm_set_user_data_in_list(h.id, h.wert.c_str());
              });
    lm_trace("dbs_lm_read_userdata_con", "cursor closed:\n");
}

// ---------------------------------------------------------------- export

static int plb_previous_step;

void dbs_lm_read_record_plb(void) {
    // Reset on each call, so that a second export does not begin with the last step of the first.
    // The value is kept outside the handler because a lambda passed as a plain function pointer
    // cannot capture.
    plb_previous_step = 1;
    read_rows("dbs_lm_read_record_plb",
              "select TYP ,ID ,WERT , time  ,STEP  from WFLOG where ((WFTYPE=:b0 and WFID=:b1) and PID=:b2) order by "
              "LSN",
              RUN_IN, {TYP, &h.id, WERT, &h.time, &h.step}, [] {
                  // Each record is saved with the step of the record before it, so a change of
                  // step can be seen: steps 1, 2, 2, 3 arrive with previous steps 1, 1, 2, 2. The
                  // assignment has to follow the call, or both numbers would be equal.
                  lm_save_record(h.id, h.typ, h.wert.c_str(), h.time, h.step, plb_previous_step);
                  plb_previous_step = h.step;
              });
}
