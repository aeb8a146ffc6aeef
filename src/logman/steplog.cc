// Step transaction and sequential log.
#include "logman/steplog.h"

#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <string>
#include <stdio_ext.h>
#include <unistd.h>

#include "logman/dictionary.h"
#include "logman/fileopen.h"
#include "logman/logfault.h"
#include "logman/loggers.h"
#include "logman/snapshot.h"
#include "logman/startup.h"
#include "logman/textutil.h"
#include "logman/valuetext.h"
#include "platform/db/esql.h"
#include "runtime/dbs.h"

int32_t lm_wfstep = 0;
int32_t lm_lsn = 0;
int32_t lm_buf_lsn = 0;
int32_t lm_last_committed_lsn = 0;
long lm_step_log_length = 0;
long lm_time = 0;
int lm_phase_of_changes = 0;
int lm_step_has_early_changes = 0;
int lm_step_has_late_changes = 1;
int lm_last_step_has_late_changes = 0;
int lm_step_has_changes = 1;
int lm_isin_lo_main = 0;
FILE *logfile = nullptr;
char message[LM_MESSAGE_SIZE];

Logsatz *FirstLogsatz = nullptr, *LastLogsatz = nullptr;
Message *FirstMessage = nullptr, *LastMessage = nullptr;

static const char SQL_INSERT_LOG[] =
    "insert into WFLOG(time,WFTYPE,WFID,PID,LSN,STEP,PHASE,TYP,ID,WERT) values "
    "(:b0,:b1,:b2,:b3,:b4,:b5,:b6,:b7,:b8,:b9)";
static const char SQL_SAVE_STEP[] =
    "update WFPROCS  set STEP=:b0,HASCHANGES=:b1 where ((WFTYPE=:b2 and WFID=:b3) and PID=:b4)";
static const char SQL_DELETE_LOG[] = "delete  from WFLOG  where ((WFTYPE=:b0 and WFID=:b1) and PID=:b2)";
static const char SQL_DELETE_RUN[] = "delete  from WFPROCS  where ((WFTYPE=:b0 and WFID=:b1) and PID=:b2)";
static const char SQL_MAX_LSN[] =
    "select max(LSN) into :b0:b1  from WFLOG where ((WFTYPE=:b2 and WFID=:b3) and PID=:b4)";

// The value is the rest of its file line or a TEXT column: it is kept whole.
enum { PATH_SIZE = 160 };

static bool sequential_mode(void) {
    return lm_logmode == LM_SEQUENTIAL_LOG || lm_logmode == LM_TOTAL_SEQUENTIAL_LOG;
}

void lm_seq_file_name(char *path, size_t size) {
    std::snprintf(path, size, "%s/lm_%d_%d_%d.log", lm_directory, lm_wftype, lm_wfid, lm_pid);
}

// File offset of the open step's first line (LM_FILE): where a step that
// cannot commit is cut off.
static long step_file_start = 0;

// The log file's lines of the step reach the disk.
static void sync_log_file(void) {
    if (!logfile || lm_log_broken) return;
    if (std::fflush(logfile) != 0 || fsync(fileno(logfile)) != 0)
        lm_note_fault(std::string("log file: ") + std::strerror(errno));
}

// The lines of a step that cannot commit are cut off; what is still in the
// stream's buffer never reaches the file.
static void discard_step_lines(void) {
    if (!logfile) return;
    __fpurge(logfile);
    if (ftruncate(fileno(logfile), step_file_start) == 0) std::fseek(logfile, step_file_start, SEEK_SET);
    lm_step_log_length = 0;
}

// Before the partition stops on a fault: the open step's lines and its
// database work are taken back.
static void discard_open_step(void) {
    if (logfile && lm_step_log_length > 0) discard_step_lines();
    else if (logfile) __fpurge(logfile);
    if (lm_logmode != 0) esql_rollback();
}
[[maybe_unused]] static const bool fail_hook_set = (lm_fail_hook = discard_open_step, true);

void lm_put_message(void) {
    if (lm_msgmode == 1) std::fputs(message, stdout);
    else if (lm_msgmode == 2) lm_buf_message(message);
}

bool lm_step_open = false;

void lm_begin(void) {
    // No further work once the log cannot be written; a lost database
    // connection is opened again first.
    if (lm_log_broken || (lm_logmode != 0 && lm_recmode == 0 && !lm_dbs_keep_connection())) lm_fail_stop();
    lm_time = lm_get_current_time();
    ++lm_wfstep;
    if (lm_msgmode > 0) {
        std::snprintf(message, sizeof message, "%s %5d %5d Step gestartet\n", timestr(lm_time), 0, lm_wfstep);
        lm_put_message();
    }
    // A step begun inside an open one (the main loop's intake around the
    // interpreter's step) takes over the open step's changes: its records
    // go with this step's commit, which must not count as one without
    // changes.
    if (lm_step_open)
        lm_last_step_has_late_changes =
            lm_last_step_has_late_changes || lm_step_has_late_changes || lm_step_has_early_changes;
    else
        lm_last_step_has_late_changes = lm_step_has_late_changes;
    lm_step_open = true;
    lm_step_has_late_changes = lm_step_has_early_changes = lm_phase_of_changes = 0;
    lm_step_log_length = 0;
}

int32_t lm_buf_write_log(const char *typ, int32_t id, const char *wert, char phase) {
    std::fputs("DEBUGGING(lm_buf_write_log): begin of lm_buf_write_log.\n", stdout);
    ++lm_buf_lsn;
    if (lm_buffer == 1) {
        std::fputs("DEBUGGING(lm_buf_write_log): next is lm_buf_add(ltyp, lid, lwert, lphase);\n", stdout);
        lm_buf_add(typ, id, wert, phase);
    } else {
        std::fputs("DEBUGGING(lm_buf_write_log): next is lm_seq_write_log(ltyp, lid, lwert, lphase);\n", stdout);
        lm_seq_write_log(typ, id, wert, phase);
    }
    std::fputs("DEBUGGING(lm_buf_write_log): end of lm_buf_write_log.\n", stdout);
    return lm_buf_lsn;
}

static void seq_write_log(const char *typ, int32_t id, const char *wert, char phase, int32_t step);

void lm_seq_write_log(const char *typ, int32_t id, const char *wert, char phase) {
    seq_write_log(typ, id, wert, phase, lm_wfstep);
}

// A record of the given step.
static void seq_write_log(const char *typ, int32_t id, const char *wert, char phase, int32_t step) {
    ++lm_lsn;
    if (lm_destination == LM_FILE) {
        if (!logfile || lm_log_broken) return;
        if (lm_step_log_length == 0) step_file_start = std::ftell(logfile);
        // A value with a line end goes escaped, its phase letter marked.
        bool escaped = lm_value_needs_escape(wert);
        std::string value = escaped ? lm_escape_value(wert) : std::string(wert ? wert : "");
        const char mark[2] = {escaped ? LM_ESCAPE_MARK : '\0', '\0'};
        int n = std::fprintf(logfile, "%ld %d %d %c%s %s %d %s\n", lm_time, lm_lsn, step, phase, mark, typ, id,
                             value.c_str());
        if (n < 0) lm_note_fault(std::string("log file: ") + std::strerror(errno));
        else lm_step_log_length += n;
    } else {
        std::string value(wert ? wert : "");
        const char phasetext[2] = {phase, 0};
        lm_dbs_exec("lm_seq_dbs_write_log", SQL_INSERT_LOG,
               {lm_time, lm_wftype, lm_wfid, lm_pid, lm_lsn, step, phasetext, typ, id, value});
    }
}

void lm_save_step(int32_t step, int changes) {
    lm_dbs_exec("lm_save_step", SQL_SAVE_STEP, {step, changes, lm_wftype, lm_wfid, lm_pid});
}

void lm_buf_message(const char *line) {
    Message *m = static_cast<Message *>(std::malloc(sizeof(Message)));
    m->next = nullptr;
    m->text = strdup(line);
    if (LastMessage) LastMessage->next = m;
    else FirstMessage = m;
    LastMessage = m;
}

void lm_buf_write_msg(void) {
    for (Message *m = FirstMessage; m; m = m->next) std::fputs(m->text, stdout);
}

void lm_buf_free_msg(void) {
    while (FirstMessage) {
        Message *m = FirstMessage;
        FirstMessage = m->next;
        std::free(m->text);
        std::free(m);
    }
    LastMessage = nullptr;
}

void lm_buf_add(const char *typ, int32_t id, const char *wert, char phase) {
    Logsatz *s = static_cast<Logsatz *>(std::malloc(sizeof(Logsatz)));
    s->next = nullptr;
    s->typ = strdup(typ);
    s->id = id;
    s->wert = strdup(wert ? wert : "");
    s->phase = phase;
    s->step = lm_wfstep;
    if (LastLogsatz) LastLogsatz->next = s;
    else FirstLogsatz = s;
    LastLogsatz = s;
}

void lm_buf_write(void) {
    for (Logsatz *s = FirstLogsatz; s; s = s->next) seq_write_log(s->typ, s->id, s->wert, s->phase, s->step);
}

void lm_buf_free(void) {
    while (FirstLogsatz) {
        Logsatz *s = FirstLogsatz;
        FirstLogsatz = s->next;
        std::free(s->typ);
        std::free(s->wert);
        std::free(s);
    }
    LastLogsatz = nullptr;
}

void lm_buf_commit(void) {
    if (lm_buffer == 1) {
        if (lm_step_has_changes) {
            lm_buf_write();
            lm_seq_commit();
        } else {
            lm_buf_lsn = lm_last_committed_lsn;
        }
        lm_buf_free();
    } else {
        lm_seq_commit();
    }
}

void lm_buf_abort(void) {
    lm_buf_lsn = lm_last_committed_lsn;
    if (lm_buffer == 1) lm_buf_free();
    else lm_seq_abort();
}

// The step's lines on the disk before the database commit makes the step
// count; a step that failed anywhere is rolled back and its lines cut off.
void lm_seq_commit(void) {
    if (lm_destination == LM_FILE) sync_log_file();
    lm_dbs_commit();
    if (lm_log_broken && lm_destination == LM_FILE) discard_step_lines();
}

void lm_seq_abort(void) {
    lm_lsn = lm_last_committed_lsn;
    if (lm_destination == LM_FILE) {
        if (logfile && lm_step_log_length > 0) {
            // The taken-back lines are cut off, so a shorter retry leaves
            // none of their bytes behind.
            std::fflush(logfile);
            long end = std::ftell(logfile) - lm_step_log_length;
            if (end < 0) end = 0;
            if (ftruncate(fileno(logfile), end) == 0) std::fseek(logfile, end, SEEK_SET);
        }
        lm_step_log_length = 0;
    } else {
        lm_dbs_abort();
    }
}

void lm_commit(void) {
    lm_step_open = false;
    lm_time = lm_get_current_time();
    lm_step_has_changes = (lm_last_step_has_late_changes || lm_step_has_early_changes || lm_step_has_late_changes) ? 1 : 0;
    if (lm_recmode == 0) {
        lm_log_pending_events();
        if (lm_logmode != 0) lm_save_step(lm_wfstep, lm_step_has_changes);
        if (sequential_mode()) {
            lm_buf_commit();
            lm_last_committed_lsn = lm_buf_lsn;
        } else if (lm_logmode == LM_SNAPSHOT_LOG) {
            lm_snp_commit();
        }
        if (lm_log_broken) {
            // Nothing of the step is committed.
            if (lm_defer_faults == 0) lm_fail_stop();
            return;
        }
    }
    lm_step_has_early_changes = 0;
    bool unlogged = lm_buffer == 1 && !lm_step_has_changes;
    if (lm_msgmode > 0) {
        if (lm_step_has_changes) lm_buf_write_msg();
        lm_buf_free_msg();
        if (unlogged)
            std::printf("%s       %5d Step hatte keine Aenderungen: Nicht geloggt.\n", timestr(lm_time), lm_wfstep);
        else
            std::printf("%s       %5d Step beendet und committed.\n", timestr(lm_time), lm_wfstep);
    }
    if (unlogged) --lm_wfstep;
}

void lm_abort(void) {
    lm_step_open = false;
    if (sequential_mode()) lm_buf_abort();
    else if (lm_logmode == LM_SNAPSHOT_LOG) lm_snp_abort();
    if (lm_msgmode > 0) lm_buf_free_msg();
}

void lm_seq_init(void) {
    if (lm_destination != LM_FILE) return;
    char path[PATH_SIZE];
    lm_seq_file_name(path, sizeof path);
    logfile = co_fopen("lm_seq_file_init", path, "w");
    lm_sync_directory(lm_directory);
    step_file_start = 0;
}

// The engine's open step, set aside while a step of its own runs.
struct StepContext {
    int32_t wfstep;
    long step_log_length, time;
    int phase_of_changes, early, late, last_late, has_changes, isin_lo_main;
    char step_phase;
    Logsatz *first_rec, *last_rec;
    Message *first_msg, *last_msg;
};

bool lm_side_step(void (*apply)(void *), void *arg) {
    if (lm_log_broken || lm_recmode != 0) return false;
    if (lm_logmode != 0 && !lm_dbs_keep_connection()) return false;
    StepContext c = {lm_wfstep, lm_step_log_length, lm_time, lm_phase_of_changes, lm_step_has_early_changes,
                     lm_step_has_late_changes, lm_last_step_has_late_changes, lm_step_has_changes, lm_isin_lo_main,
                     lm_step_phase, FirstLogsatz, LastLogsatz, FirstMessage, LastMessage};
    FirstLogsatz = LastLogsatz = nullptr;
    FirstMessage = LastMessage = nullptr;
    lm_phase_of_changes = lm_step_has_early_changes = lm_step_has_late_changes = 0;
    lm_last_step_has_late_changes = 0;
    lm_step_log_length = 0;
    lm_isin_lo_main = 0;
    lm_step_phase = 'X';
    lm_time = lm_get_current_time();
    // The step bears the engine's current number: the last committed one
    // or one that is still open, so the stored step never goes back.  Before
    // the engine's first step it is step 1, which that step then reopens.
    if (lm_wfstep == 0) lm_wfstep = 1;
    ++lm_defer_faults;
    apply(arg);
    lm_commit();
    --lm_defer_faults;
    bool committed = !lm_log_broken;
    lm_buf_free();
    lm_buf_free_msg();
    lm_wfstep = c.wfstep;
    // Lines the engine's step had written went to the disk with this commit;
    // an abort of that step no longer takes them (or these) back.
    lm_step_log_length = lm_buffer == 1 ? c.step_log_length : 0;
    lm_time = c.time;
    lm_phase_of_changes = c.phase_of_changes;
    lm_step_has_early_changes = c.early;
    lm_step_has_late_changes = c.late;
    lm_last_step_has_late_changes = c.last_late;
    lm_step_has_changes = c.has_changes;
    lm_isin_lo_main = c.isin_lo_main;
    lm_step_phase = c.step_phase;
    FirstLogsatz = c.first_rec;
    LastLogsatz = c.last_rec;
    FirstMessage = c.first_msg;
    LastMessage = c.last_msg;
    return committed;
}

void lm_seq_clear_log(void) {
    if (lm_destination == LM_FILE) {
        if (logfile) std::fclose(logfile);
        logfile = nullptr;
        char path[PATH_SIZE];
        lm_seq_file_name(path, sizeof path);
        std::remove(path);
    } else {
        lm_dbs_exec("lm_seq_clear_log", SQL_DELETE_LOG, {lm_wftype, lm_wfid, lm_pid});
        lm_dbs_exec("lm_seq_clear_log", SQL_DELETE_RUN, {lm_wftype, lm_wfid, lm_pid});
    }
}

int32_t lm_tseq_get_max_lsn(void) {
    int maxlsn = 0;
    short ind = 0;
    lm_dbs_exec("lm_tseq_get_max_lsn", SQL_MAX_LSN, {esql_var(&maxlsn, &ind), lm_wftype, lm_wfid, lm_pid});
    if (esql_status.code != 0 || ind < 0) return 0;
    return maxlsn;
}
