// Record loggers: each report of the interpreter becomes a sequential log
// record or a snapshot update as the log mode says, a progress message and
// the step's change flags.
#include "logman/loggers.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "chartlib/activity.h"
#include "logman/bridge.h"
#include "logman/index.h"
#include "logman/recovery.h"
#include "logman/snapshot.h"
#include "logman/startup.h"
#include "logman/steplog.h"
#include "logman/textutil.h"

int lm_states_have_changes = 0;

// Fixed trace lines of the state logger, printed whatever the trace setting.
#define STATE_BEGIN_IF "DEBUGGING(lm_log_state): begin of if (lm_recmode==0).\n"
#define STATE_BEGIN_SWITCH "DEBUGGING(lm_log_state): begin of switch (lm_logmode).\n"
#define STATE_END_IF "DEBUGGING(lm_log_state): end of if (lm_recmode==0).\n"
// Head of the user-data list. Nodes come from malloc and texts from strdup, so both must be
// released with free, not delete.
UData *lm_udata = nullptr;

enum { VALUE_TEXT_SIZE = 64 };

// lm_phase_of_changes is 0 until lm_log_end_update sets it to 1, so a change reported during the
// update phase counts as early and a later one as late. In a playback, lm_seq_recovery sets it
// back to 0 at each new step.
static void change_flag(void) {
    if (lm_phase_of_changes == 0) lm_step_has_early_changes = 1;
    else lm_step_has_late_changes = 1;
}

// The record of a change, as the log mode wants it; its log sequence
// number, or 0 when none was accepted.  Mode 1 writes no record inside the
// step phase (the playback re-runs it) unless in_lo_main says so.
static int32_t write_record(const char *typ, int32_t id, const char *wert, bool in_lo_main) {
    // In LM_SEQUENTIAL_LOG with lm_isin_lo_main at 1, a condition change (in_lo_main false) yields
    // 0 and no record, while a state change or user data (in_lo_main true) is written.
    // LM_TOTAL_SEQUENTIAL_LOG writes both; the remaining modes give 0.
    if (lm_logmode == LM_TOTAL_SEQUENTIAL_LOG || (lm_logmode == LM_SEQUENTIAL_LOG && (lm_isin_lo_main == 0 || in_lo_main)))
        return lm_buf_write_log(typ, id, wert, lm_step_phase);
    return 0;
}

// The format must take time, LSN, step, name and value in this order. A format without a fifth
// conversion, such as that of an event, ignores the surplus value, so its caller passes "". Text
// beyond the size of message is cut off by snprintf.
static void put_message(const char *format, const char *name, int32_t lsn, const char *value) {
    if (lm_msgmode <= 0) return;
    std::snprintf(message, sizeof message, format, timestr(lm_time), lsn, lm_wfstep, name ? name : "", value);
    lm_put_message();
}

// The table entry, the change flags and the message are brought up to date in a recovery as well;
// the record or snapshot update is made only with lm_recmode at 0. An index outside the table is
// ignored.
void lm_log_state(int32_t sid, int entered) {
    if (lm_initmode == 1) return;
    if (sid < 0 || sid >= lm_state_count) return;
    lmiStateEntry &e = lm_state_table[sid];
    e.isin = entered;
    lm_states_have_changes = 1;
    const char *wert = entered ? "ENTERED" : "EXITED";
    lm_time = lm_get_current_time();
    int32_t lsn = 0;
    bool logging = lm_logmode == LM_SEQUENTIAL_LOG || lm_logmode == LM_TOTAL_SEQUENTIAL_LOG ||
                   lm_logmode == LM_SNAPSHOT_LOG;
    if (lm_recmode != 0) {
        std::fputs(STATE_BEGIN_IF STATE_END_IF, stdout);
    } else if (!logging) {
        // Logging off: the whole trace in one write, as this runs per change.
        std::fputs(STATE_BEGIN_IF STATE_BEGIN_SWITCH STATE_BEGIN_SWITCH STATE_END_IF, stdout);
    } else {
        std::fputs(STATE_BEGIN_IF STATE_BEGIN_SWITCH, stdout);
        switch (lm_logmode) {
        case LM_SEQUENTIAL_LOG:
            std::fputs("DEBUGGING(lm_log_state): case LM_SEQUENTIAL_LOG:\n", stdout);
            lsn = write_record("STATE", sid, wert, true);
            break;
        case LM_TOTAL_SEQUENTIAL_LOG:
            std::fputs("DEBUGGING(lm_log_state): case LM_TOTAL_SEQUENTIAL_LOG:\n", stdout);
            lsn = write_record("STATE", sid, wert, true);
            break;
        default:
            std::fputs("DEBUGGING(lm_log_state): case LM_SNAPSHOT_LOG:\n", stdout);
            lm_snp_log_state(sid, entered);
            break;
        }
        std::fputs(STATE_BEGIN_SWITCH STATE_END_IF, stdout);
    }
    put_message("%s %5d %5d Zustand %s wurde %s.\n", e.name, lsn, entered ? "betreten" : "verlassen");
    change_flag();
}

// Common course of the data item loggers; snapshot() is the kind's update.
template <typename Snapshot>
static void log_item(Dataitem *item, int kind, const char *typ, const char *wert, const char *format,
                     const char *shown, Snapshot snapshot) {
    // While lm_initmode is 1, nothing is logged, shown or flagged as a change. An item that the
    // index does not know is passed over in the same way, without an error.
    if (lm_initmode == 1) return;
    int32_t id = lmi_find_item(item, kind);
    if (id < 0) return;
    lm_time = lm_get_current_time();
    int32_t lsn = 0;
    if (lm_recmode == 0) {
        if (lm_logmode == LM_SNAPSHOT_LOG) snapshot(id);
        else lsn = write_record(typ, id, wert, false);
    }
    put_message(format, item->name, lsn, shown);
    change_flag();
}

void lm_log_event(Dataitem *event) {
    log_item(event, LMI_EVENT, "EVENT", "-", "%s %5d %5d Event %s generiert\n", "",
             [](int32_t id) { lm_snp_log_event(id, lm_wfstep); });
    // The step number is kept so that lm_log_pending_events can tell an event already logged with
    // this step from an older one. In a recovery the value is left alone.
    if (lm_initmode == 1 || lm_recmode != 0) return;
    int32_t id = lmi_find_item(event, LMI_EVENT);
    if (id >= 0 && id < lm_event_count) lm_event_table[id].value = lm_wfstep;
}

// A restore generates the events of the last committed step again.  An
// event still pending when a later step commits (one that ran no update
// phase, such as a put's) is logged again with that step, so that it is
// not lost to a crash after it.
void lm_log_pending_events(void) {
    if (lm_recmode != 0 || lm_initmode == 1) return;
    if (lm_logmode != LM_SNAPSHOT_LOG && lm_logmode != LM_TOTAL_SEQUENTIAL_LOG) return;
    // A buffered step without changes is not committed; its number is used again.
    if (lm_logmode == LM_TOTAL_SEQUENTIAL_LOG && lm_buffer == 1 && !lm_step_has_changes) return;
    for (int32_t i = 0; i < lm_event_count; i++) {
        lmiFlagEntry &e = lm_event_table[i];
        // An event generated in step 7 has value 7. If it is still pending when step 8 commits, it
        // is logged again and its value becomes 8, so a second call in step 8 skips it.
        if (e.flag != 0 || e.value == lm_wfstep || !lm_wfe_event_pending(e.record)) continue;
        if (lm_logmode == LM_SNAPSHOT_LOG) lm_snp_log_event(i, lm_wfstep);
        else write_record("EVENT", i, "-", false);
        e.value = lm_wfstep;
    }
}

void lm_log_condition(Dataitem *cond, int value) {
    const char *wert = value ? "TRUE" : "FALSE";
    log_item(cond, LMI_CONDITION, "CONDITION", wert, "%s %5d %5d Condition %s auf %s gesetzt\n", wert,
             [value](int32_t id) { lm_snp_log_condition(id, value ? 1 : 0); });
}

void lm_log_integer(Dataitem *item, int32_t value) {
    char wert[VALUE_TEXT_SIZE];
    std::snprintf(wert, sizeof wert, "%d", value);
    log_item(item, LMI_INTEGER, "INTEGER", wert, "%s %5d %5d Integer %s auf %s gesetzt\n", wert,
             [value](int32_t id) { lm_snp_log_integer(id, value); });
}

void lm_log_real(Dataitem *item, double value) {
    char wert[VALUE_TEXT_SIZE];
    // Six decimals go into the record and the message: 0.1234567 becomes "0.123457". The snapshot
    // update receives the double itself, not this text.
    std::snprintf(wert, sizeof wert, "%f", value);
    log_item(item, LMI_REAL, "REAL", wert, "%s %5d %5d Real %s auf %s gesetzt\n", wert,
             [value](int32_t id) { lm_snp_log_real(id, value); });
}

void lm_log_string(Dataitem *item, const char *text) {
    const char *wert = text ? text : "";
    log_item(item, LMI_STRING, "STRING", wert, "%s %5d %5d String %s auf %s gesetzt\n", wert,
             [wert](int32_t id) { lm_snp_log_string(id, wert); });
}

void lm_log_bit(void *bit, int value) {
    if (lm_initmode == 1) return;
    int32_t id = -1;
    for (int32_t i = 0; i < lm_bit_count && id < 0; ++i)
        if (lm_bit_table[i].record == bit) id = i;
    if (id < 0) return;
    lm_time = lm_get_current_time();
    const char *wert = value ? "1" : "0";
    int32_t lsn = 0;
    if (lm_recmode == 0) {
        if (lm_logmode == LM_SNAPSHOT_LOG) lm_snp_log_bit(id, value);
        else lsn = write_record("BIT", id, wert, false);
    }
    put_message("%s %5d %5d Bit %s auf %s gesetzt\n", lm_bit_table[id].name, lsn, wert);
    change_flag();
}

static int32_t timeout_id(void *key) {
    for (int32_t i = 0; i < lm_timeout_count; ++i)
        if (lm_timeout_table[i].record == key) return i;
    return -1;
}

void lm_log_tmostart(void *key, double seconds) {
    if (lm_initmode == 1) return;
    int32_t id = timeout_id(key);
    if (id < 0) return;
    lm_time = lm_get_current_time();
    char wert[VALUE_TEXT_SIZE], shown[VALUE_TEXT_SIZE];
    // The record keeps six decimals and the message one: 90 seconds give "90.000000" and "90.0".
    // The snapshot gets the start time along with the length.
    std::snprintf(wert, sizeof wert, "%f", seconds);
    std::snprintf(shown, sizeof shown, "%.1f", seconds);
    int32_t lsn = 0;
    if (lm_recmode == 0) {
        if (lm_logmode == LM_SNAPSHOT_LOG) lm_snp_log_tmo(id, lm_time, seconds);
        else lsn = write_record("TIMEOUT", id, wert, false);
    }
    put_message("%s %5d %5d Timeout %s mit %s Sekunden gestartet\n", lm_timeout_table[id].name, lsn, shown);
    change_flag();
}

void lm_log_tmostop(void *key) {
    if (lm_initmode == 1) return;
    int32_t id = timeout_id(key);
    if (id < 0) return;
    lm_time = lm_get_current_time();
    int32_t lsn = 0;
    // The test is on lm_logtmo, not on lm_recmode as in the other loggers; lm_seq_recovery sets it
    // to 1 after its timeouts have been started. The "ENDED" record makes a later playback drop
    // the timeout saved from its start record.
    if (lm_logtmo == 1) {
        if (lm_logmode == LM_SNAPSHOT_LOG) lm_snp_Clear_tmo(id);
        else lsn = write_record("TIMEOUT", id, "ENDED", false);
    }
    put_message("%s %5d %5d Timeout %s ausgeloest.\n", lm_timeout_table[id].name, lsn, "");
    change_flag();
}

void lm_log_scastart(void *key, double seconds) { lm_log_tmostart(key, seconds); }
void lm_log_scastop(void *key) { lm_log_tmostop(key); }

void lm_log_activity(Activity *act, int started) {
    if (lm_initmode == 1) return;
    int32_t id = lmi_find_item(act, LMI_ACTIVITY);
    if (id < 0) {
        std::printf("ERROR 10008 *** \n");
        lm_exit_process();
    }
    lmiActivityEntry &e = lm_activity_table[id];
    e.status = started;
    const char *wert = started ? "STARTED" : "STOPPED";
    lm_time = lm_get_current_time();
    int32_t lsn = 0;
    if (lm_recmode == 0) {
        if (lm_logmode == LM_SNAPSHOT_LOG) lm_snp_log_activity(id, started);
        else lsn = write_record("ACTIVITY", id, wert, false);
    }
    put_message("%s %5d %5d Activity %s auf %s gesetzt\n", e.name, lsn, wert);
    // A fresh start counts scheduler calls anew. With schedcount 0 and recschedcount -1, both
    // lm_activity_recovery (0 < -1) and lm_possibly_executed (0 <= -1) give 0, so no call counts
    // as made before. In a recovery this is skipped, as it would overwrite the counts taken from
    // the log.
    if (started == 1 && lm_recmode == 0) {
        e.schedcount = 0;
        lm_log_user_data(e.name, 0, "0");
        e.recschedcount = -1;
        lsn = 0;
        // The playback takes the first word of the record, so "0 0" sets recschedcount to 0.
        if (lm_logmode == LM_SNAPSHOT_LOG) lm_snp_log_scheduler(id, 0, 0);
        else lsn = write_record("SCHEDULER", id, "0 0", true);
        put_message("%s %5d %5d Activity %s initialisiert.\n", e.name, lsn, "");
    }
    change_flag();
}

void lm_log_dispatch(Activity *act) {
    if (lm_initmode == 1 || lm_recmode != 0) return;
    int32_t id = lmi_find_item(act, LMI_ACTIVITY);
    if (id < 0) return;
    lm_time = lm_get_current_time();
    if (lm_logmode == LM_SNAPSHOT_LOG) lm_snp_log_dispatch(id);
    else if (lm_logmode == LM_TOTAL_SEQUENTIAL_LOG) lm_buf_write_log("DISPATCHED", id, "1", lm_step_phase);
    change_flag();
}

void lm_log_user_data(const char *actname, int number, const char *text) {
    if (lm_initmode == 1) return;
    int32_t id = lm_udid2id(actname, number);
    if (id < 0) return;
    lm_time = lm_get_current_time();
    // The list is updated in a recovery too; only the record is held back.
    lm_set_user_data_in_list(id, text);
    int32_t lsn = 0;
    if (lm_recmode == 0) {
        if (lm_logmode == LM_SNAPSHOT_LOG) lm_snp_log_userdata(id, text);
        else lsn = write_record("USERDATA", id, text, true);
    }
    if (lm_msgmode > 0) {
        std::snprintf(message, sizeof message, "%s %5d %5d User Data %d of Activity %s auf %s gesetzt.\n",
                      timestr(lm_time), lsn, lm_wfstep, number, actname, text);
        lm_put_message();
    }
}

// A phase marker's message; lsn of its record or 0.
static void marker_message(const char *format, int32_t lsn) {
    if (lm_msgmode <= 0) return;
    std::snprintf(message, sizeof message, format, timestr(lm_time), lsn, lm_wfstep);
    lm_put_message();
}

// Markers are written in LM_SEQUENTIAL_LOG because its playback runs the phase again when it reads
// one. The id is -1, as a marker belongs to no item. The record goes straight to lm_buf_write_log,
// so lm_isin_lo_main does not hold it back.
static int32_t marker_record(const char *typ) {
    if (lm_recmode == 0 && lm_logmode == LM_SEQUENTIAL_LOG) return lm_buf_write_log(typ, -1, "STARTED", lm_step_phase);
    return 0;
}

void lm_log_start_update(void) {
    if (lm_initmode == 1) return;
    lm_time = lm_get_current_time();
    marker_message("%s %5d %5d update gestartet\n", marker_record("UPDATE"));
}

void lm_log_end_update(void) {
    if (lm_initmode == 1) return;
    lm_time = lm_get_current_time();
    marker_message("%s %5d %5d update beendet\n", 0);
    lm_phase_of_changes = 1;
}

void lm_log_start_lo_main(void) {
    if (lm_initmode == 1) return;
    // The phase is set before the marker is written, so the LO_MAIN record itself carries 'L'.
    // lm_isin_lo_main follows after the marker and from then on keeps write_record from logging
    // item changes that the playback makes again by running the phase.
    lm_step_phase = 'L';
    lm_time = lm_get_current_time();
    marker_message("%s %5d %5d lo_main gestartet\n", marker_record("LO_MAIN"));
    lm_states_have_changes = 0;
    lm_isin_lo_main = 1;
}

void lm_log_end_lo_main(void) {
    if (lm_initmode == 1) return;
    lm_step_phase = 'X';
    lm_time = lm_get_current_time();
    marker_message("%s %5d %5d lo_main beendet\n", 0);
    lm_isin_lo_main = 0;
}

void lm_log_start_scheduler(void) {
    if (lm_initmode == 1) return;
    lm_step_phase = 'A';
    lm_time = lm_get_current_time();
    marker_message("%s %5d %5d scheduler gestartet\n", 0);
}

void lm_log_end_scheduler(void) {
    if (lm_initmode == 1) return;
    lm_step_phase = 'X';
    lm_time = lm_get_current_time();
    marker_message("%s %5d %5d scheduler beendet\n", 0);
}

static void log_sched(int32_t id, int count, int data, const char *recovering, const char *normal) {
    lm_time = lm_get_current_time();
    char wert[VALUE_TEXT_SIZE];
    std::snprintf(wert, sizeof wert, "%d", count);
    int32_t lsn = 0;
    // Calls made while lm_act_recovery is not 0 are shown and flagged as changes, but not logged a
    // second time.
    if (lm_recmode == 0 && lm_act_recovery == 0) {
        if (lm_logmode == LM_SNAPSHOT_LOG) lm_snp_log_scheduler(id, count, data);
        else lsn = write_record("SCHEDULER", id, wert, true);
    }
    const char *name = id >= 0 && id < lm_activity_count ? lm_activity_table[id].name : "";
    if (lm_msgmode > 0) {
        // The two formats take different arguments: the recovering one has the fixed word A-REC in
        // place of the step number, so lm_wfstep is not passed with it.
        if (lm_act_recovery == 1)
            std::snprintf(message, sizeof message, recovering, timestr(lm_time), lsn, name, count);
        else
            std::snprintf(message, sizeof message, normal, timestr(lm_time), lsn, lm_wfstep, name, count);
        lm_put_message();
    }
    change_flag();
}

void lm_log_scheduler(int32_t id, int count, int data) {
    log_sched(id, count, data, "%s %5d A-REC Activity %s hat scheduler zum %d. Mal aufgerufen\n",
              "%s %5d %5d Activity %s hat scheduler zum %d. Mal aufgerufen\n");
}

void lm_log_sched_wait_for_event(int32_t id, int count, int data) {
    log_sched(id, count, data, "%s %5d A-REC Activity %s hat sched_wait_for_event zum %d. Mal aufgerufen\n",
              "%s %5d %5d Activity %s hat sched_wait_for_event zum %d. Mal aufgerufen\n");
}

// Callers here use the result as a table index without a check, which rests on an unknown name
// ending the process. A null name matches nothing and is reported as an empty one.
int32_t lm_activity_id(const char *name) {
    for (int32_t i = 0; i < lm_activity_count; ++i)
        if (lm_activity_table[i].name && name && std::strcmp(lm_activity_table[i].name, name) == 0) return i;
    std::printf("ERROR 10008 *** Activity %s nicht gefunden.", name ? name : "");
    lm_exit_process();
    return -1;
}

int32_t lm_state_id(const char *name) {
    for (int32_t i = 0; i < lm_state_count; ++i)
        if (lm_state_table[i].name && name && std::strcmp(lm_state_table[i].name, name) == 0) return i;
    return -1;
}

int lm_wfexit_exists(void) {
    for (int32_t i = 0; i < lm_activity_count; ++i)
        if (lm_activity_table[i].name && std::strcmp(lm_activity_table[i].name, "WF_EXIT_ACT") == 0) return 1;
    return 0;
}

// Numbers the user data of all activities without overlap: with 10 activities, number 2 of
// activity 3 has id 3 + 10 * 2 = 23. Logged ids are thus tied to the number of activities.
int32_t lm_udid2id(const char *name, int number) { return lm_activity_id(name) + lm_activity_count * number; }

// Gives 1 while the activity has made fewer scheduler calls than the log holds. With recschedcount
// 3, schedcount 2 gives 1 and 3 gives 0.
int lm_activity_recovery(const char *name) {
    lmiActivityEntry &e = lm_activity_table[lm_activity_id(name)];
    return e.schedcount < e.recschedcount ? 1 : 0;
}

// Differs from lm_activity_recovery at the last logged call, which it still counts: with
// recschedcount 3, schedcount 3 gives 1 and 4 gives 0.
int lm_possibly_executed(const char *name) {
    lmiActivityEntry &e = lm_activity_table[lm_activity_id(name)];
    return e.schedcount <= e.recschedcount ? 1 : 0;
}

void lm_set_user_data_in_list(int32_t id, const char *text) {
    for (UData *u = lm_udata; u; u = u->next)
        if (u->id == id) {
            // Copied before the old text is freed, since text may point into that same entry.
            char *copy = strdup(text ? text : "");
            std::free(u->text);
            u->text = copy;
            return;
        }
    UData *u = static_cast<UData *>(std::malloc(sizeof(UData)));
    u->id = id;
    u->text = strdup(text ? text : "");
    u->next = lm_udata;
    lm_udata = u;
}

// Returns a copy, so replacing the list entry afterwards leaves the caller's text intact.
char *lm_get_user_data_from_list(int32_t id) {
    static std::string buffer;
    buffer.clear();
    for (UData *u = lm_udata; u; u = u->next)
        if (u->id == id) {
            buffer = u->text;
            break;
        }
    return &buffer[0];
}
