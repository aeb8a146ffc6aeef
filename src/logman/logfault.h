// Faults while logging.  The first fault of a step (a log or snapshot file
// that cannot be written or synced, a database statement or commit that
// fails) breaks the log: that step commits nothing, and nothing is logged
// after it in this process.  The engine thread then stops the partition (a
// restart recovers from the last committed step); a put reports the fault
// to its caller.
#pragma once

#include <string>

#include "platform/db/esql.h"

// 0 while the log can be written; 1 from the first fault on.
extern int lm_log_broken;
// What failed first, for the one message that reports it.
extern std::string lm_log_fault;

// Not 0 while a put's step or the start-up runs: its fault goes back to
// the caller.
extern int lm_defer_faults;
// Run by lm_fail_stop before the process ends: takes back what the open
// step wrote (set by the step transaction).
extern void (*lm_fail_hook)(void);

// Records a fault (only the first one is kept).  In a running partition's
// own step it stops the partition at once (lm_fail_stop): nothing more of a
// step that cannot commit runs or goes out.  At start-up, in a recovery and
// in a put's step the caller reports it.
void lm_note_fault(const std::string &what);
// Reports the broken log once ("ERROR 10050") and ends the process with the
// log manager's status.
[[noreturn]] void lm_fail_stop(void);

// The same for a fault at start-up, before the run's log is opened
// ("ERROR 10051"): the log of a crashed run is left as it is.
[[noreturn]] void lm_fail_start(void);
// The same for a fault while a crashed run is recovered ("ERROR 10052").
[[noreturn]] void lm_fail_recovery(void);

// The failed statement's error to the SQL error handler; the log broken.
void lm_dbs_error(void);

// One statement under its function name in the error report: a negative
// code goes to the SQL error handler; for a statement of the log (`logged`)
// it also breaks the log, and once the log is broken such statements are
// not sent at all.  The status code.
long lm_dbs_exec(const char *fctname, const char *sql, esql_vars vars, bool logged = true);

// Before a step: a database connection that the server closed is opened
// again, tried once a second for WF_DB_RECONNECT_SECONDS; false (the log
// broken) when it stays lost.
bool lm_dbs_keep_connection(void);
