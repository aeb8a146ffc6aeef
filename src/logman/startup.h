// Log manager start-up: the mode globals that the rest of the engine reads,
// the configuration file, the run's WFPROCS row, the lock file, time texts
// and the trace switch.
#pragma once

#include <cstdint>
#include <string>

// lm_logmode
enum { LM_SEQUENTIAL_LOG = 1, LM_SNAPSHOT_LOG = 2, LM_TOTAL_SEQUENTIAL_LOG = 4 };
// lm_destination
enum { LM_FILE = 8, LM_DATABASE = 16 };

extern int lm_logmode;      // 0 off, or one of the modes above
extern int lm_destination;  // LM_FILE or LM_DATABASE
extern int lm_buffer;       // a step's records are held until commit
extern int lm_economical;   // 1 unless HISTORY is on; stored with the run
extern int lm_history;
extern int lm_zeitmode;     // BENCHMARK on
extern int lm_msgmode;      // 0 none, 1 print at once, 2 collect per step
// 0, or the log mode (1, 2, 4) of an unfinished run while it is recovered.
extern int lm_recmode;
extern int lm_debugging;    // LM_DEBUG is "ON"
extern char lm_directory[80];
extern int32_t lm_wftype, lm_wfid, lm_pid;
extern int lm_logtmo;        // timeout records may be written
extern long lm_wfstartzeit;  // when lm_init finished
// 1 until the index tables and the configuration are in place; the loggers
// ignore every call until then.
extern int lm_initmode;
extern char lm_step_phase;   // 'X', 'L' or 'A': phase letter of new records

// argv: chart name, then type, instance and partition in decimal (argc 4),
// or the chart name alone (argc 1: log manager off).
int lm_init(int argc, char **argv);
void read_config(int32_t t, int32_t i, int32_t p);
// Reads the run's WFPROCS row; all four 0 (and name untouched) without one.
void lm_check_for_log(std::string *name, int *mode, int *destination, int *buffer, int *economical);
void lm_check_in(const char *chartname);
void lm_load_step(int *step, int *haschanges);
void lm_set_lock(void);
// Replaces the lock file's content, opened under the caller's name.
void lm_write_lock(const char *caller, const char *text);
long lm_get_current_time(void);
// "Fri Dec 18 22:00:48 2026" without a line end; the next call overwrites it.
char *timestr(long t);
const char *lm_get_directory(void);

// "LM_DBG: <function>: " and the detail text, when lm_debugging is 1.
void lm_trace(const char *function, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
// Reads LM_DEBUG into lm_debugging (caller name for the environment reader).
void lm_read_debug(const char *caller);
