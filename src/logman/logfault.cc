/*
 * Keeps the first fault of the log in a flag and a text that later faults leave unchanged, and
 * ends the process with a numbered message for a fault in a step, at start-up or in a recovery.
 * Statements enter through lm_dbs_exec; a failed one of the log passes through lm_dbs_error to
 * lm_note_fault, which stops a running step at once or leaves the report to the caller. Before a
 * step, lm_dbs_keep_connection restores a lost connection or records the loss by the same path.
 */
#include "logman/logfault.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "logman/startup.h"
#include "logman/textutil.h"
#include "platform/db/settings.h"
#include "runtime/dbs.h"

int lm_log_broken = 0;
std::string lm_log_fault;
int lm_defer_faults = 0;
void (*lm_fail_hook)(void) = nullptr;

void lm_note_fault(const std::string &what) {
    if (lm_log_broken) return;
    lm_log_broken = 1;
    lm_log_fault = what;
    if (lm_defer_faults == 0 && lm_recmode == 0 && lm_initmode == 0) lm_fail_stop();
}

void lm_fail_stop(void) {
    if (lm_fail_hook) lm_fail_hook();
    std::printf("ERROR 10050 *** Logging failed (%s): the partition stops; its last committed step is kept "
                "and a restart recovers from it.\n",
                lm_log_fault.c_str());
    std::fflush(stdout);
    lm_exit_process();
}

void lm_fail_start(void) {
    std::printf("ERROR 10051 *** Log manager start-up failed (%s): the partition stops; the logs of an "
                "unfinished run are kept.\n",
                lm_log_fault.c_str());
    std::fflush(stdout);
    lm_exit_process();
}

void lm_fail_recovery(void) {
    std::printf("ERROR 10052 *** Recovery failed (%s): the partition stops; its log is kept.\n",
                lm_log_fault.c_str());
    std::fflush(stdout);
    lm_exit_process();
}

// The text is built before the handler runs, so it names the failed statement whatever the handler
// does to esql_status.
void lm_dbs_error(void) {
    std::string why = err_fctname + ": " + esql_status.message;
    dbs_sql_error();
    lm_note_fault(why);
}

long lm_dbs_exec(const char *fctname, const char *sql, esql_vars vars, bool logged) {
    if (logged && lm_log_broken) {
        esql_status.code = ESQL_ERROR;
        return ESQL_ERROR;
    }
    err_fctname = fctname;
    esql_exec(sql, vars);
    long code = esql_status.code;
    // A NULL read into a variable without indicator is no error here.
    if (code < 0 && code != ESQL_NULLFETCH) {
        if (logged)
            lm_dbs_error();
        else
            dbs_sql_error();
        // Put back in case the handler changed it: a caller that reads esql_status sees the code
        // returned here.
        esql_status.code = code;
    }
    return code;
}

bool lm_dbs_keep_connection(void) {
    if (lm_log_broken || !dbs_open || !esql_link_lost()) return !lm_log_broken;
    esql_settings_t account = esql_read_settings();
    std::printf("ERROR 10053 *** Database connection lost; reconnecting for up to %d seconds.\n",
                account.reconnect_seconds);
    std::fflush(stdout);
    time_t deadline = std::time(nullptr) + account.reconnect_seconds;
    for (;;) {
        if (esql_connect_settings(account) == 0) {
            std::printf("LOG MANAGER: database connection restored.\n");
            std::fflush(stdout);
            return true;
        }
        // The deadline is checked after an attempt, so even 0 seconds gives one try.
        if (std::time(nullptr) >= deadline) break;
        sleep(1);
    }
    lm_note_fault("database connection lost: " + esql_status.message);
    return false;
}
