/*
 * Brings a crashed run back from its log and removes the log when a run ends. lm_recovery picks
 * the restore by lm_recmode; the sequential one reads record by record from a cursor or the log
 * file, and replay sets the logged values and runs the phases again at their markers. While
 * lm_recmode is not 0, the phase markers raised by replay write no new records, so it is cleared
 * after the last record. lm_exit deletes the log and, through lm_check_out, the run's row.
 */
#include "logman/recovery.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "logman/bridge.h"
#include "logman/index.h"
#include "logman/loggers.h"
#include "logman/logfault.h"
#include "logman/restore.h"
#include "logman/snapshot.h"
#include "logman/startup.h"
#include "logman/steplog.h"
#include "logman/textutil.h"
#include "platform/db/esql.h"
#include "runtime/dbs.h"

int lm_act_recovery = 0;
int32_t lm_last_step = 0;
int32_t lm_recended = 0;

static void print_listing_header(void) {
    printf("\nTIME                       LSN  STEP LOGSATZ\n");
    printf("===============================================================================\n");
}

void lm_recovery(void) {
    if (lm_msgmode >= 1 && lm_recmode != 0) {
        printf("LOG MANAGER: Start der recovery ...\n");
        print_listing_header();
    }
    switch (lm_recmode) {
    case LM_SEQUENTIAL_LOG:
        lm_seq_recovery();
        break;
    case LM_SNAPSHOT_LOG:
        lm_snp_recovery();
        break;
    case LM_TOTAL_SEQUENTIAL_LOG:
        lm_tseq_recovery();
        break;
    }
    // Half a restore is no state to go on from.
    if (lm_log_broken) lm_fail_recovery();
    if (lm_logmode * lm_msgmode > 0) {
        printf("LOG MANAGER: Logging on.\n");
        print_listing_header();
    }
}

void lm_snp_recovery(void) {
    // lm_log_to_Con here and lm_log_to_con in lm_tseq_recovery are two functions whose names
    // differ only in the case of one letter.
    if (lm_destination == LM_DATABASE)
        lm_log_to_Con();
    else
        lm_filerecovery();
}

void lm_tseq_recovery(void) {
    if (lm_destination == LM_DATABASE) lm_log_to_con();
}

// ---------------------------------------------------------------- playback source

static esql_cursor seq_cursor;

void lm_seq_recovery_init(void) {
    if (lm_destination == LM_FILE) {
        file_lm_open();
        lm_load_step(&lm_last_step, &lm_step_has_changes);
        return;
    }
    err_fctname = "lm_seq_dbs_recovery_init";
    int wftype = lm_wftype, wfid = lm_wfid, pid = lm_pid;
    // Ordering by LSN makes the playback meet the records in the order they were numbered, which
    // running the phases at their markers depends on.
    if (esql_open(seq_cursor,
                  "select PHASE ,TYP ,ID ,WERT , time  ,STEP ,LSN  from WFLOG where ((WFTYPE=:b0 and WFID=:b1) and "
                  "PID=:b2) order by LSN",
                  {wftype, wfid, pid}) < 0)
        lm_dbs_error();
}

int lm_seq_get_logsatz(char *phase, int32_t *typ, int32_t *id, std::string *value, int32_t *time, int32_t *lsn) {
    if (lm_destination == LM_FILE) return file_lm_get_logsatz(phase, typ, id, value, time, lsn);
    err_fctname = "lm_seq_dbs_get_logsatz";
    char ph[2] = "", kind[21] = "";
    std::string wert;
    short ind = 0;
    int rid = 0, rtime = 0, rstep = 0, rlsn = 0;
    esql_fetch(seq_cursor, {esql_var(ph, sizeof ph), esql_var(kind, sizeof kind), &rid,
                            esql_var(&wert, &ind), &rtime, &rstep, &rlsn});
    // The result -1 stands for a fault as well as for the end of the log. lm_seq_recovery finishes
    // either way, and lm_recovery tells the two apart by lm_log_broken.
    if (esql_status.code < 0) {
        lm_dbs_error();
        return -1;
    }
    if (esql_status.code == ESQL_NOTFOUND) return -1;
    if (ind < 0) wert.clear();  // the empty text is stored as NULL
    *typ = lm_kind_code(kind);
    *phase = ph[0];
    *id = rid;
    *value = wert;
    *time = rtime;
    *lsn = rlsn;
    return rstep;
}

// The file stays open and takes the run's next records behind the last
// record replayed; whatever follows it (lines of a step that never
// committed, a line cut short) is cut off so no later playback reads it.
void lm_seq_recovery_exit(void) {
    if (lm_destination == LM_FILE) {
        logfile = get_logfile_ptr();
        if (logfile) {
            long end = file_lm_end_of_records();
            fflush(logfile);
            // Cut for good: a commit without lines of its own syncs nothing.
            if (ftruncate(fileno(logfile), end) != 0 || fdatasync(fileno(logfile)) != 0)
                perror("lm_seq_recovery_exit");
            // Cutting the file does not move the stream's position, so the next record needs this
            // seek to follow directly on the last one.
            fseek(logfile, end, SEEK_SET);
        }
        return;
    }
    err_fctname = "lm_seq_dbs_recovery_exit";
    esql_close(seq_cursor);
}

// ---------------------------------------------------------------- playback

static bool in_table(int32_t id, int32_t count) { return id >= 0 && id < count; }

// Item changes recorded in phase 'L' are not applied, because running lm_wfe_lo_main for the
// LO_MAIN marker makes them again. Events and item values with an id outside their table are
// skipped.
static void replay(char phase, int32_t typ, int32_t id, const char *value, int32_t time) {
    bool late = phase == 'L';
    switch (typ) {
    case 1:
        if (!late && in_table(id, lm_event_count)) lm_wfe_gen(lm_event_table[id].record);
        break;
    case 2:
        if (!late && in_table(id, lm_condition_count))
            lm_wfe_setc(lm_condition_table[id].record, strcmp(value, "TRUE") == 0 ? 1 : 0);
        break;
    case 3:
        if (!late && in_table(id, lm_string_count)) {
            lmiStringEntry *e = &lm_string_table[id];
            lm_set_string_value(e, value);
            lm_wfe_sets(e->record, e->value);
        }
        break;
    case 5:
        if (!late && in_table(id, lm_integer_count)) lm_wfe_seti(lm_integer_table[id].record, atoi(value));
        break;
    case 6:
        if (!late && in_table(id, lm_real_count)) lm_wfe_setd(lm_real_table[id].record, atof(value));
        break;
    case 7:
        // A start is just saved here with its text and time; lm_start_timeouts runs after the last
        // record, so a timeout that ended later in the log has been deleted from the saved ones by
        // then.
        if (strcmp(value, "ENDED") == 0) {
            lm_plb_delete_timeout(id);
            lm_sc_tmo(id, 0.0);
        } else {
            lm_plb_save_timeout(id, value, time);
        }
        break;
    case 8:
        if (strcmp(value, "STOPPED") == 0 && in_table(id, lm_activity_count))
            lm_wfe_seta(lm_activity_table[id].record, 0);
        break;
    case 9:
        if (strcmp(value, "STARTED") == 0) {
            // The markers are called as in a live step to set the phase and flags; with lm_recmode
            // not 0 they write no record.
            lm_log_start_lo_main();
            lm_wfe_lo_main();
            lm_log_end_lo_main();
            lm_isin_lo_main = 1;
        } else {
            lm_isin_lo_main = 0;
        }
        break;
    case 10:
        if (strcmp(value, "STARTED") == 0) {
            lm_log_start_scheduler();
            lm_wfe_scheduler();
            lm_log_end_scheduler();
        } else if (strcmp(value, "ENDED") != 0 && in_table(id, lm_activity_count)) {
            // The buffer is as long as the whole value plus its end, so any first word fits. "0 0"
            // gives 0 and "3" gives 3; the last such record of an activity decides the count.
            std::string word(strlen(value) + 1, '\0');
            lm_firstword(value, &word[0]);
            lm_activity_table[id].recschedcount = atoi(word.c_str());
        }
        break;
    case 11:
        if (strcmp(value, "STARTED") == 0) {
            lm_log_start_update();
            lm_step_has_early_changes = lm_wfe_update();
            lm_wfe_update_panels();
            lm_log_end_update();
        }
        break;
    case 17:
        lm_set_user_data_in_list(id, value);
        break;
    default:
        break;  // STATE, BIT and unknown kinds
    }
}

void lm_seq_recovery(void) {
    lm_seq_recovery_init();
    lm_wfstep = 0;
    int32_t last_seen = 0, last_lsn = 0;
    int saved_msgmode = lm_msgmode;
    if (lm_msgmode == 2) lm_msgmode = 1;

    char phase = 'X';
    std::string value;
    int32_t typ = 0, id = 0, time = 0, lsn = 0, step;
    while ((step = lm_seq_get_logsatz(&phase, &typ, &id, &value, &time, &lsn)) != -1) {
        lm_wfstep = step;
        // At the first record of a new step the flags still describe the step before: its late
        // flag is kept, then the flags are cleared. With records of steps 4, 4 and 5 this runs at
        // the first 4 and at the 5.
        if (step != last_seen) {
            lm_last_step_has_late_changes = lm_step_has_late_changes;
            lm_step_has_early_changes = lm_step_has_late_changes = lm_phase_of_changes = 0;
            last_seen = step;
        }
        last_lsn = lsn;
        replay(phase, typ, id, value.c_str(), time);
    }

    lm_seq_recovery_exit();
    lm_wfe_update_panels();
    // New records continue the numbering: after a last LSN of 120 all three counters stand at 120,
    // after an empty log at 0.
    lm_buf_lsn = lm_lsn = lm_last_committed_lsn = last_lsn;
    // Runs before lm_recmode is cleared, so a timeout start reported from here writes no second
    // record.
    lm_start_timeouts();
    lm_recmode = 0;
    lm_recended = lm_wfstep;
    lm_logtmo = 1;
    lm_act_recovery = 1;
    lm_phase_of_changes = 0;
    // A replayed step phase leaves the flag at 1; the next update phase's
    // changes must be logged.
    lm_isin_lo_main = 0;
    lm_wfe_panel_recovery();
    lm_msgmode = saved_msgmode;
    if (lm_msgmode > 0) printf("LOG MANAGER: Playback beendet\n");
}

// ---------------------------------------------------------------- end of a run

void lm_clear_log(void) {
    switch (lm_logmode & 7) {
    case LM_SEQUENTIAL_LOG:
    case LM_TOTAL_SEQUENTIAL_LOG:
        lm_seq_clear_log();
        break;
    case LM_SNAPSHOT_LOG:
        lm_snp_clear_log();
        break;
    }
}

void lm_check_out(void) {
    printf("DEBUGGING(lm_check_out): begin of lm_check_out.\n");
    // Passed as no statement of the log: it is sent even when the log is broken, and its failure
    // does not break the log. It must come before the database is closed.
    lm_dbs_exec("lm_check_out", "delete  from WFPROCS  where ((WFTYPE=:b0 and WFID=:b1) and PID=:b2)",
                {lm_wftype, lm_wfid, lm_pid}, false);
    printf("DEBUGGING(lm_check_out): close database.\n");
    dbs_close_dbs();
    printf("DEBUGGING(lm_check_out): end of lm_check_out.\n");
}

void lm_exit(void) {
    printf("DEBUGGING(lm_exit): press any key.\n");
    // With no mode in the low three bits, the run's row and log are left untouched.
    if ((lm_logmode & 7) == 0) return;
    if (lm_msgmode > 0) printf("Workflow beendet! Bitte warten ...\n");
    // While the run row stands its log is whole: the database destination
    // removes row and log in one transaction, log files are removed once
    // the row's removal has committed.
    bool files = lm_destination == LM_FILE;
    if (!files) lm_clear_log();
    printf("DEBUGGING(lm_exit): next is lm_check_out();\n");
    printf("DEBUGGING(lm_exit): press any key.\n");
    lm_check_out();
    if (files) lm_clear_log();
    lm_write_lock("lm_exit", "2");
    printf("DEBUGGING(lm_exit): begin of while.\n");
    printf("DEBUGGING(lm_exit): press any key.\n");
    printf("DEBUGGING(): end of while.\n");
    printf("DEBUGGING(lm_exit): press any key.\n");
    fflush(stdout);
}
