// Stand-ins for the logging half of the log manager and for the interpreter
// bridge, so the recovery units are tested alone: the bridge records every
// call it gets, by entity name, in rf_calls.
#include "tests/logman/recovery_fakes.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "logman/bridge.h"
#include "logman/dictionary.h"
#include "logman/index.h"
#include "logman/loggers.h"
#include "logman/recovery.h"
#include "logman/restore.h"
#include "logman/startup.h"
#include "logman/steplog.h"
#include "logman/textutil.h"
#include "platform/db/esql.h"

// Supplies the globals and functions that the recovery code links against, so a test can run it on
// a small fixed chart. A test calls rf_build_tables first, then sets the log mode and the rf_
// inputs, runs the recovery and compares rf_calls with the expected sequence. Bridge calls that
// matter to the tests append a line of text to rf_calls, while others do nothing or return a fixed
// value. Commit and abort still reach the database, and the state restore still uses the real
// readers, so stored rows are truly written and read.
std::vector<std::string> rf_calls;
int rf_saved_step = 0, rf_saved_changes = 0, rf_max_lsn = 0;

int lm_logmode = 0, lm_destination = LM_DATABASE, lm_buffer = 0, lm_economical = 0, lm_history = 0,
    lm_zeitmode = 0, lm_msgmode = 0, lm_recmode = 0, lm_debugging = 0;
char lm_directory[80] = "/tmp";
int32_t lm_wftype = 0, lm_wfid = 0, lm_pid = 0;
int lm_logtmo = 0;
long lm_wfstartzeit = 0;
int lm_initmode = 0;
char lm_step_phase = 'X';

int32_t lm_wfstep = 0, lm_lsn = 0, lm_buf_lsn = 0, lm_last_committed_lsn = 0;
long lm_time = 0;
int lm_phase_of_changes = 0, lm_step_has_early_changes = 0, lm_step_has_late_changes = 0,
    lm_last_step_has_late_changes = 0, lm_step_has_changes = 0, lm_isin_lo_main = 0;
FILE *logfile = nullptr;

int32_t lm_chart_count, lm_state_count, lm_activity_count, lm_event_count, lm_timeout_count, lm_condition_count,
    lm_integer_count, lm_bit_count, lm_real_count, lm_string_count;
lmiStateEntry *lm_state_table;
lmiActivityEntry *lm_activity_table;
lmiFlagEntry *lm_event_table;
lmiFlagEntry *lm_condition_table;
lmiIntegerEntry *lm_integer_table;
lmiRealEntry *lm_real_table;
lmiStringEntry *lm_string_table;
lmiTimeoutEntry *lm_timeout_table;
int32_t lmi_wftype, lmi_wfid, lmi_pid;
UData *lm_udata = nullptr;
int32_t *lm_stcon;
int32_t *lm_stval;

// Hands back what the test put in rf_saved_step and rf_saved_changes instead of looking up a
// stored run.
void lm_load_step(int *step, int *haschanges) {
    *step = rf_saved_step;
    *haschanges = rf_saved_changes;
}
void lm_trace(const char *, const char *, ...) {}
void lm_buf_write_msg(void) { rf_calls.push_back("write_msg"); }
void lm_buf_free_msg(void) {}
void lm_seq_clear_log(void) { rf_calls.push_back("seq_clear_log"); }
int32_t lm_tseq_get_max_lsn(void) { return rf_max_lsn; }
int32_t lmi_ptr2dtid(void *) { return -1; }
void lm_dbs_commit(void) { esql_commit(); }
void lm_dbs_abort(void) { esql_rollback(); }

void lm_log_start_update(void) { rf_calls.push_back("start_update"); }
void lm_log_end_update(void) { rf_calls.push_back("end_update"); }
void lm_log_start_lo_main(void) { rf_calls.push_back("start_lo_main"); }
// Clears the flag as well as recording the call, so code that tests lm_isin_lo_main afterwards
// sees the main pass as over.
void lm_log_end_lo_main(void) {
    rf_calls.push_back("end_lo_main");
    lm_isin_lo_main = 0;
}
void lm_log_start_scheduler(void) { rf_calls.push_back("start_scheduler"); }
void lm_log_end_scheduler(void) { rf_calls.push_back("end_scheduler"); }

int32_t lm_activity_id(const char *name) {
    for (int32_t i = 0; i < lm_activity_count; i++)
        if (strcmp(lm_activity_table[i].name, name) == 0) return i;
    printf("ERROR 10008 *** Activity %s nicht gefunden.", name);
    exit(88);
}

// Keeps one entry per id: a second text for the same id replaces the first in place, and a new id
// goes to the head of the list. The list owns a strdup copy of the text, so the caller's buffer
// may be reused.
void lm_set_user_data_in_list(int32_t id, const char *text) {
    for (UData *u = lm_udata; u; u = u->next)
        if (u->id == id) {
            free(u->text);
            u->text = strdup(text);
            return;
        }
    lm_udata = new UData{id, strdup(text), lm_udata};
}
// The result lies in one static buffer that the next call overwrites, and it is cut to 79
// characters. An id with no entry gives the empty string, not null.
char *lm_get_user_data_from_list(int32_t id) {
    static char buf[80];
    buf[0] = '\0';
    for (UData *u = lm_udata; u; u = u->next)
        if (u->id == id) snprintf(buf, sizeof buf, "%s", u->text);
    return buf;
}

void lm_exit_process(void) {
    // _exit does not flush stdio buffers, so a message printed just before would be lost without
    // this.
    fflush(stdout);
    _exit(88);
}

// Never returns null: a failed open prints the path and mode and ends the process with status 88,
// so callers here use the result unchecked.
FILE *co_fopen(const char *caller, const char *path, const char *mode) {
    FILE *f = fopen(path, mode);
    if (!f) {
        printf("ERROR 10001 *** Error in calling fopen(\"%s\",\"%s\") by function %s", path, mode, caller);
        fflush(stdout);
        exit(88);
    }
    return f;
}
// Copies the nth word, counted from 1, and returns its offset in text. Only blanks separate words,
// and a line end stops the search. In "TIMEOUT 3 ENDED", n = 2 gives "3" and returns 8; n = 4
// gives an empty word and -1. No size is passed, so word must have room for the longest word of
// the line plus the terminator.
int lm_wordno(const char *text, char *word, int n) {
    const char *p = text;
    for (int i = 1;; i++) {
        while (*p == ' ') p++;
        if (!*p || *p == '\n') {
            word[0] = '\0';
            return -1;
        }
        const char *start = p;
        while (*p && *p != ' ' && *p != '\n') p++;
        if (i == n) {
            memcpy(word, start, p - start);
            word[p - start] = '\0';
            return (int)(start - text);
        }
    }
}
int lm_firstword(const char *text, char *word) { return lm_wordno(text, word, 1); }

// ---------------------------------------------------------------- bridge

static std::string item_name(const void *record) {
    // Finds the name by comparing addresses, table by table, which works because rf_build_tables
    // gives each entry an address of its own. An address in none of the tables gives "?".
    for (int32_t i = 0; i < lm_event_count; i++)
        if (lm_event_table[i].record == record) return lm_event_table[i].name;
    for (int32_t i = 0; i < lm_condition_count; i++)
        if (lm_condition_table[i].record == record) return lm_condition_table[i].name;
    for (int32_t i = 0; i < lm_integer_count; i++)
        if (lm_integer_table[i].record == record) return lm_integer_table[i].name;
    for (int32_t i = 0; i < lm_real_count; i++)
        if (lm_real_table[i].record == record) return lm_real_table[i].name;
    for (int32_t i = 0; i < lm_string_count; i++)
        if (lm_string_table[i].record == record) return lm_string_table[i].name;
    for (int32_t i = 0; i < lm_activity_count; i++)
        if (lm_activity_table[i].record == record) return lm_activity_table[i].name;
    return "?";
}
// The blank before the value is left out when there is none, giving "gen E1" but "seti I1 -42".
// Expected lists in the tests must match this text exactly.
static void call(const std::string &what, const void *record, const std::string &value = "") {
    rf_calls.push_back(what + " " + item_name(record) + (value.empty() ? "" : " " + value));
}

void lm_wfe_gen(Dataitem *e) { call("gen", e); }
void lm_wfe_setc(Dataitem *c, int v) { call("setc", c, std::to_string(v)); }
void lm_wfe_seti(Dataitem *d, int32_t v) { call("seti", d, std::to_string(v)); }
// std::to_string writes six decimals, so 2.5 is recorded as "2.500000".
void lm_wfe_setd(Dataitem *d, double v) { call("setd", d, std::to_string(v)); }
// The quotes keep an empty text visible, as in "sets S2 ''"; without them call would drop the
// value.
void lm_wfe_sets(Dataitem *d, const char *t) { call("sets", d, std::string("'") + t + "'"); }
void lm_wfe_start(Activity *a) { call("start", a); }
void lm_wfe_seta(Activity *a, int s) { call("seta", a, std::to_string(s)); }
// Only status 1 counts as entering; any other value is recorded as an exit. The sid is used
// directly as an index into lm_state_table.
void lm_wfe_notify(int32_t sid, int status) {
    rf_calls.push_back(std::string(status == 1 ? "notify_enter " : "notify_exit ") + lm_state_table[sid].name);
}
void lm_wfe_lo_main(void) { rf_calls.push_back("lo_main"); }
int lm_wfe_update(void) {
    rf_calls.push_back("update");
    return 1;
}
void lm_wfe_panel_recovery(void) { lm_act_recovery = 0; }
int lm_wfe_get_prev_act_status(Activity *) { return 0; }
void lm_wfe_set_prev_act_status(Activity *, int) {}
void lm_wfe_redispatch(void) {}
void lm_wfe_hold_pending_starts(void) {}
void lm_wfe_release_events(void) {}
void lm_wfe_stop_unrestored(void) {}
int lm_wfe_event_pending(Dataitem *) { return 0; }
int lm_wfe_state_isin(State *) { return 0; }
int lm_wfe_act_isin(Activity *) { return 0; }
void lm_wfe_scheduler(void) { rf_calls.push_back("scheduler"); }
void lm_wfe_update_panels(void) {}
// The delay is cut to whole units, so 2.9 is recorded as "sc_tmo 2".
void lm_wfe_sc_tmo(void *, double delay) { rf_calls.push_back("sc_tmo " + std::to_string((int)delay)); }

// The state restore as the bridge does it: the source of the key, then
// every state entered or exited.
void lm_wfe_set_conf(void) {
    delete[] lm_stcon;
    delete[] lm_stval;
    lm_stcon = new int32_t[lm_state_count];
    lm_stval = new int32_t[lm_state_count];
    // Every state starts at -1, meaning nothing read yet, so a state the reader leaves alone can
    // be told from one it sets.
    for (int32_t i = 0; i < lm_state_count; i++) {
        lm_stcon[i] = i;
        lm_stval[i] = -1;
    }
    // The recovery mode and the destination are combined by bitwise or, and the result picks the
    // reader. For any other combination nothing is read and the values stay at -1.
    switch (lm_recmode | lm_destination) {
    case 10:
        file_lm_read_states();
        break;
    case 18:
        dbs_lm_read_states_Con();
        break;
    case 20:
        dbs_lm_read_states_con();
        break;
    }
    // Goes through the table in order, so TOP is recorded before A and A before A1. A state that
    // is neither entered nor reported by lm_state_restored_inactive leaves no line, and so keeps
    // its initial status.
    for (int32_t i = 0; i < lm_state_count; i++)
        if (lm_stval[i] == 1 || lm_state_restored_inactive(i))
            rf_calls.push_back(std::string(lm_stval[i] == 1 ? "enter " : "exit ") + lm_state_table[i].name);
}

// ---------------------------------------------------------------- tables

static char rf_records[32];
// Makes distinct addresses that serve as identities only. There is no real Activity or Dataitem
// behind them, so they must not be dereferenced, and k must stay below 32 and be used for one
// entry only.
template <class T> static T *rec(int k) { return reinterpret_cast<T *>(&rf_records[k]); }

// Puts the tables, counters and modes back to a fresh start, which also lets a test imitate a new
// process: log values, call this again, then recover from what was stored. Modes and rf_ inputs
// must be set after the call, since it clears them. lm_directory is left as it was.
void rf_build_tables(void) {
    static lmiStateEntry states[] = {{"TOP", -1, 1, 0, 0}, {"A", 0, 2, 1, 0}, {"A1", 1, -1, 2, 0},
                                     {"A2", 1, -1, 3, 0},  {"B", 0, -1, 4, 0}};
    static lmiActivityEntry acts[3];
    static lmiFlagEntry events[2], conds[2];
    static lmiIntegerEntry ints[1];
    static lmiRealEntry reals[1];
    static lmiStringEntry strs[2];
    // The static initializer runs only on the first call, so the flags set by an earlier test have
    // to be cleared by hand.
    for (auto &s : states) s.isin = 0;
    acts[0] = {rec<Activity>(0), "ROOT", 0, -1, 1, -1, 0, 0, 0};
    acts[1] = {rec<Activity>(1), "ACT1", 0, 0, -1, 2, 0, 0, 0};
    acts[2] = {rec<Activity>(2), "ACT2", 0, 0, -1, -1, 0, 0, 0};
    events[0] = {rec<Dataitem>(10), "E1", 0, 0};
    events[1] = {rec<Dataitem>(11), "E2", 0, 0};
    conds[0] = {rec<Dataitem>(12), "C1", 1, 0};
    conds[1] = {rec<Dataitem>(13), "C2", 1, 0};
    ints[0] = {rec<Dataitem>(14), "I1", 0};
    reals[0] = {rec<Dataitem>(15), "R1", 0.0};
    // Passes the current value pointer on into the rebuilt entry, so it is still there when
    // lm_set_string_value empties the text below. The array is static, so the pointer is null on
    // the first call.
    strs[0] = {rec<Dataitem>(16), "S1", strs[0].value};
    strs[1] = {rec<Dataitem>(17), "S2", strs[1].value};
    for (auto &s : strs) lm_set_string_value(&s, "");
    lm_state_table = states;
    lm_state_count = 5;
    lm_activity_table = acts;
    lm_activity_count = 3;
    lm_event_table = events;
    lm_event_count = 2;
    lm_condition_table = conds;
    lm_condition_count = 2;
    lm_integer_table = ints;
    lm_integer_count = 1;
    lm_real_table = reals;
    lm_real_count = 1;
    lm_string_table = strs;
    lm_string_count = 2;
    lm_timeout_table = nullptr;
    lm_timeout_count = lm_bit_count = 0;
    lm_udata = nullptr;
    rf_calls.clear();
    rf_saved_step = rf_saved_changes = rf_max_lsn = 0;
    lm_logmode = lm_recmode = lm_msgmode = lm_buffer = 0;
    lm_destination = LM_DATABASE;
    lm_wftype = 7;
    lm_wfid = 20;
    lm_pid = 1;
    lm_wfstep = lm_lsn = lm_buf_lsn = lm_last_committed_lsn = 0;
    lm_step_has_changes = lm_isin_lo_main = lm_phase_of_changes = 0;
    lm_initmode = 0;
    lm_act_recovery = 0;
    lm_last_step = 0;
    logfile = nullptr;
    q_tm = tm = nullptr;
}

// Opening with "w" truncates the file, so it holds just the last text written. The name is fixed
// to run 7/20/1, the ids set by rf_build_tables.
void lm_write_lock(const char *caller, const char *text) {
    std::string path = std::string(lm_directory) + "/lm_7_20_1.lock";
    FILE *f = co_fopen(caller, path.c_str(), "w");
    fputs(text, f);
    fclose(f);
}
void lm_seq_file_name(char *path, size_t size) { snprintf(path, size, "%s/lm_7_20_1.log", lm_directory); }
