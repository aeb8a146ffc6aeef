// Name dictionary WFINFO: lets a reader of the database logs turn ids back
// into names.  Rewritten, and committed, only when the partition's row
// count changed.
#include "logman/dictionary.h"

#include <cstdlib>
#include <string>

#include "logman/index.h"
#include "logman/startup.h"
#include "logman/logfault.h"
#include "logman/textutil.h"
#include "platform/db/esql.h"
#include "runtime/dbs.h"

static const char SQL_COUNT_INFO[] = "select count(*)  into :b0  from WFINFO where (WFTYPE=:b1 and PID=:b2)";
static const char SQL_DELETE_INFO[] = "delete  from WFINFO  where (WFTYPE=:b0 and PID=:b1)";
static const char SQL_INSERT_INFO[] = "insert into WFINFO(WFTYPE,PID,TYP,ID,NAME) values (:b0,:b1,:b2,:b3,:b4)";
static const char INFO_FCTNAME[] = "dbs_lm_write_info";

// The dictionary is no part of a step: its errors are reported and the
// start-up goes on.
static void info_sql(const char *sql, esql_vars vars) { lm_dbs_exec(INFO_FCTNAME, sql, vars, false); }

static void insert_name(const char *typ, int32_t id, const char *name) {
    char *orig = lm_mGetOrigName(name ? name : "");
    std::string text = orig ? orig : "";
    std::free(orig);
    // NAME is a TEXT column: a long name is stored whole.
    info_sql(SQL_INSERT_INFO, {lm_wftype, lm_pid, typ, id, text});
}

template <typename Entry>
static void insert_kind(const char *typ, const Entry *table, int32_t count, const char *done) {
    for (int32_t i = 0; i < count; ++i) insert_name(typ, i, table[i].name);
    lm_trace(INFO_FCTNAME, "%s", done);
}

void lm_write_info(void) {
    lm_trace(INFO_FCTNAME, "started for wftype %d, pid %d\n", lm_wftype, lm_pid);
    int count = -1;
    info_sql(SQL_COUNT_INFO, {esql_var(&count), lm_wftype, lm_pid});
    int32_t total = lm_state_count + lm_activity_count + lm_event_count + lm_timeout_count + lm_condition_count +
                    lm_string_count + lm_integer_count + lm_real_count + lm_bit_count;
    if (esql_status.code == 0 && count == total) {
        lm_trace(INFO_FCTNAME, "ended\n");
        return;
    }
    lm_trace(INFO_FCTNAME, "not returned\n");
    info_sql(SQL_DELETE_INFO, {lm_wftype, lm_pid});
    insert_kind("STATE", lm_state_table, lm_state_count, "states written\n");
    insert_kind("ACTIVITY", lm_activity_table, lm_activity_count, "activities written\n");
    insert_kind("EVENT", lm_event_table, lm_event_count, "events written\n");
    insert_kind("TIMEOUT", lm_timeout_table, lm_timeout_count, "timeouts written\n");
    insert_kind("CONDITION", lm_condition_table, lm_condition_count, "conditions written\n");
    insert_kind("INTEGER", lm_integer_table, lm_integer_count, "integers written\n");
    insert_kind("BIT", lm_bit_table, lm_bit_count, "bits written\n");
    insert_kind("REAL", lm_real_table, lm_real_count, "reals written\n");
    insert_kind("STRING", lm_string_table, lm_string_count, "strings written\n");
    // Committed at once: an open write would hold the database (all of a
    // SQLite file, the partition's rows elsewhere) until the first step's
    // commit.  The rows are no part of a run's log.
    if (dbs_open) {
        err_fctname = INFO_FCTNAME;
        if (esql_commit() < 0) dbs_sql_error();
    }
    lm_trace(INFO_FCTNAME, "ended\n");
}

// Commits the step; a step that failed anywhere is rolled back instead.
void lm_dbs_commit(void) {
    if (lm_log_broken) {
        lm_dbs_abort();
        return;
    }
    err_fctname = "dbs_commit";
    if (communication_mode == DBS_DISTRIBUTED) {
        dbs_commit();
        return;
    }
    if (esql_commit() < 0) {
        std::string why = "commit: " + esql_status.message;
        dbs_sql_error();
        lm_note_fault(why);
    }
}

void lm_dbs_abort(void) {
    err_fctname = "dbs_abort";
    if (esql_rollback() < 0) dbs_sql_error();
}
