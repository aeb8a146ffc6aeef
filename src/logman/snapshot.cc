/*
 * Keeps the latest value of each state, data item, activity and timeout of a run, so that recovery
 * can resume at the last committed step. lm_destination picks one of two forms on each call. In
 * the file form the loggers change the in-memory tables, and lm_snp_commit writes those tables out
 * whole into one of two slot files. In the database form the loggers update rows that
 * lm_snp_dbs_init inserted, and the commit ends the transaction. Both forms finish with
 * lm_dbs_commit, and for files it must come after the file is on disk.
 */
#include "logman/snapshot.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "logman/bridge.h"
#include "logman/index.h"
#include "logman/loggers.h"
#include "logman/logfault.h"
#include "logman/restore.h"
#include "logman/dictionary.h"
#include "logman/fileopen.h"
#include "logman/startup.h"
#include "logman/steplog.h"
#include "logman/textutil.h"
#include "logman/valuetext.h"
#include "platform/db/esql.h"
#include "runtime/dbs.h"

// Must yield the same names as SNP_OPEN_FORMAT in restore.cc, or recovery will not find the files
// written here.
static const char SNP_FILE_FORMAT[] = "%s/lm_%d_%d_%d.snp%d";

// A destination other than LM_DATABASE counts as the file form.
static bool snp_in_database(void) { return lm_destination == LM_DATABASE; }

// The id is the state's con, not its position in the table, hence the search. In the database only
// leaf states have rows, so the update for an inner state matches nothing.
void lm_snp_log_state(int32_t id, int value) {
    if (!snp_in_database()) {
        for (int32_t i = 0; i < lm_state_count; i++)
            if (lm_state_table[i].con == id) lm_state_table[i].isin = value;
        return;
    }
    // The braces give the bind values in the order :b0, :b1 and so on; a changed statement needs
    // its list changed alike.
    lm_dbs_exec("lm_snp_dbs_log_state",
                "update WFSTATES  set WERT=:b0 where (((WFTYPE=:b1 and WFID=:b2) and PID=:b3) and CON=:b4)",
                {value, lm_wftype, lm_wfid, lm_pid, id});
}

// Stores the step in which the event occurred rather than a flag. File recovery raises the event
// again only if that step equals lm_last_step: an event stored with 7 is raised when step 7 is the
// last committed one, and stays quiet when it is step 8.
void lm_snp_log_event(int32_t id, int32_t step) {
    if (!snp_in_database()) {
        if (id >= 0 && id < lm_event_count) lm_event_table[id].value = step;
        return;
    }
    lm_dbs_exec("lm_snp_dbs_log_event",
                "update WFEVENTS  set WERT=:b0 where (((WFTYPE=:b1 and WFID=:b2) and PID=:b3) and ID=:b4)",
                {step, lm_wftype, lm_wfid, lm_pid, id});
}

void lm_snp_log_condition(int32_t id, int value) {
    if (!snp_in_database()) {
        // An id outside the table is ignored. A value of -1 is written to the snapshot like
        // others, but file_condition_line skips it and leaves the condition untouched.
        if (id >= 0 && id < lm_condition_count) lm_condition_table[id].value = value;
        return;
    }
    lm_dbs_exec("lm_snp_dbs_log_condition",
                "update WFCONDITIONS  set WERT=:b0 where (((WFTYPE=:b1 and WFID=:b2) and PID=:b3) and ID=:b4)",
                {value, lm_wftype, lm_wfid, lm_pid, id});
}

void lm_snp_log_integer(int32_t id, int32_t value) {
    if (!snp_in_database()) {
        if (id >= 0 && id < lm_integer_count) lm_integer_table[id].value = value;
        return;
    }
    lm_dbs_exec("lm_snp_dbs_log_integer",
                "update WFINTEGERS  set WERT=:b0 where (((WFTYPE=:b1 and WFID=:b2) and PID=:b3) and ID=:b4)",
                {value, lm_wftype, lm_wfid, lm_pid, id});
}

void lm_snp_log_real(int32_t id, double value) {
    if (!snp_in_database()) {
        if (id >= 0 && id < lm_real_count) lm_real_table[id].value = value;
        return;
    }
    lm_dbs_exec("lm_snp_dbs_log_real",
                "update WFREALS  set WERT=:b0 where (((WFTYPE=:b1 and WFID=:b2) and PID=:b3) and ID=:b4)",
                {value, lm_wftype, lm_wfid, lm_pid, id});
}

void lm_snp_log_string(int32_t id, const char *text) {
    if (!text) text = "";
    if (!snp_in_database()) {
        // The entry gets its own copy, so the caller keeps ownership of the text. If memory runs
        // out, the entry keeps its former value.
        if (id >= 0 && id < lm_string_count) lm_set_string_value(&lm_string_table[id], text);
        return;
    }
    lm_dbs_exec("lm_snp_dbs_log_string",
                "update WFSTRINGS  set WERT=:b0 where (((WFTYPE=:b1 and WFID=:b2) and PID=:b3) and ID=:b4)",
                {text, lm_wftype, lm_wfid, lm_pid, id});
}

void lm_snp_log_userdata(int32_t id, const char *text) {
    if (!snp_in_database()) return;  // the user-data list holds it
    if (!text) text = "";
    long code = lm_dbs_exec("lm_snp_dbs_log_userdata",
                            "update WFUSERDATA  set WERT=:b0 where (((WFTYPE=:b1 and WFID=:b2) and PID=:b3) and ID=:b4)",
                            {text, lm_wftype, lm_wfid, lm_pid, id});
    // lm_snp_dbs_init makes no WFUSERDATA rows, so the first text of an id finds nothing to update
    // and is inserted; later texts replace it through the update.
    if (code == ESQL_NOTFOUND)
        lm_dbs_exec("lm_snp_dbs_log_userdata",
                    "insert into WFUSERDATA(WFTYPE,WFID,PID,ID,WERT) values (:b0,:b1,:b2,:b3,:b4)",
                    {lm_wftype, lm_wfid, lm_pid, id, text});
}

void lm_snp_log_activity(int32_t id, int status) {
    if (!snp_in_database()) {
        if (id >= 0 && id < lm_activity_count) lm_activity_table[id].status = status;
        return;
    }
    // PREV is read from the activity's record at the moment of this call; an id outside the table
    // gives 0.
    int prev = 0;
    if (id >= 0 && id < lm_activity_count) prev = lm_wfe_get_prev_act_status(lm_activity_table[id].record);
    lm_dbs_exec("lm_snp_dbs_log_activity",
                "update WFACTIVITIES  set WERT=:b0,PREV=:b1 where (((WFTYPE=:b2 and WFID=:b3) and PID=:b4) and ID=:b5)",
                {status, prev, lm_wftype, lm_wfid, lm_pid, id});
}

// The file form takes the previous status from the activity at commit.
void lm_snp_log_dispatch(int32_t id) {
    if (!snp_in_database()) return;
    // Changes PREV alone and leaves the status in WERT. The next lm_snp_log_activity for the id
    // overwrites this 1 with the status the record then holds.
    lm_dbs_exec("lm_snp_dbs_log_activity",
                "update WFACTIVITIES  set PREV=1 where (((WFTYPE=:b0 and WFID=:b1) and PID=:b2) and ID=:b3)",
                {lm_wftype, lm_wfid, lm_pid, id});
}

void lm_snp_log_scheduler(int32_t id, int32_t count, int32_t data) {
    // Nothing to store in the file form: lm_snp_file_commit takes the count from the entry's
    // schedcount and the data from the user-data list.
    if (!snp_in_database()) return;
    lm_dbs_exec("lm_snp_dbs_log_scheduler",
                "update WFACTIVITIES  set SCHEDCOUNT=:b0,DATA=:b1 where (((WFTYPE=:b2 and WFID=:b3) and PID=:b4) and "
                "ID=:b5)",
                {count, data, lm_wftype, lm_wfid, lm_pid, id});
}

void lm_snp_log_bit(int32_t id, int value) {
    // The snapshot file has no section for bits, so they are kept in the database form only.
    if (!snp_in_database()) return;
    lm_dbs_exec("lm_snp_dbs_log_bit",
                "update WFBITS  set WERT=:b0 where (((WFTYPE=:b1 and WFID=:b2) and PID=:b3) and ID=:b4)",
                {value, lm_wftype, lm_wfid, lm_pid, id});
}

// Start and duration are stored separately and recovery adds them up: start 1000 with duration 60
// is due at 1060, from which lm_sc_tmo subtracts lm_wfstartzeit to get the delay.
void lm_snp_log_tmo(int32_t id, long start, double duration) {
    if (!snp_in_database()) {
        if (id >= 0 && id < lm_timeout_count) {
            lm_timeout_table[id].start = lm_time;
            lm_timeout_table[id].duration = duration;
        }
        return;
    }
    lm_dbs_exec("lm_snp_dbs_log_tmo",
                "update WFTIMEOUTS  set BEGINN=:b0,DAUER=:b1 where (((WFTYPE=:b2 and WFID=:b3) and PID=:b4) and ID=:b5)",
                {start, duration, lm_wftype, lm_wfid, lm_pid, id});
}

void lm_snp_Clear_tmo(int32_t id) {
    if (!snp_in_database()) {
        if (id >= 0 && id < lm_timeout_count) {
            lm_timeout_table[id].start = 0;
            // The zero duration is what keeps the timeout out of the next file, since the
            // "#timeouts" section lists only durations above 0. The database form resets BEGINN
            // and leaves DAUER as it was.
            lm_timeout_table[id].duration = 0.0;
        }
        return;
    }
    lm_dbs_exec("lm_snp_dbs_Clear_tmo",
                "update WFTIMEOUTS  set BEGINN=0 where (((WFTYPE=:b0 and WFID=:b1) and PID=:b2) and ID=:b3)",
                {lm_wftype, lm_wfid, lm_pid, id});
}

// Slot (0 or 1) and step of the snapshot file that the last commit made,
// -1 before any.
static int snp_committed_slot = -1;
static int32_t snp_committed_step = -1;
// Slot that lm_snp_file_commit chose last. It is held apart from the committed slot because it
// takes over that role only after the database commit.
static int snp_written_slot = -1;

// Also called by file_lm_open during recovery, so that the first commit of the resumed run knows
// which slot holds the snapshot it must spare.
void lm_snp_file_committed(int slot, int32_t step) {
    snp_committed_slot = slot;
    snp_committed_step = step;
}

static void snp_remove_files(void) {
    for (int slot = 0; slot < 2; slot++) {
        // Copied into a string because lm_snp_file_name returns a static buffer. A file that does
        // not exist just makes remove fail, which is ignored.
        std::string name = lm_snp_file_name(slot);
        remove(name.c_str());
        remove((name + ".new").c_str());
    }
}

void lm_snp_init(void) {
    // Files of an earlier run under the same numbers could bear the step
    // that this run commits next.
    if (snp_in_database()) lm_snp_dbs_init();
    else snp_remove_files();
    // With no committed slot, the first commit simply takes the slot of its step's parity.
    lm_snp_file_committed(-1, -1);
}

// Initial rows of a fresh run, with the initial configuration's states and
// activities; they commit with the run's check-in.
void lm_snp_dbs_init(void) {
    const char *name = "lm_snp_dbs_init";
    // The loggers only update, user data excepted, so a row left out here would never receive a
    // value. Leaf states are enough, because lm_save_state marks the ancestors of an active state
    // itself.
    for (int32_t i = 0; i < lm_state_count; i++)
        if (lm_state_table[i].son == -1)
            lm_dbs_exec(name, "insert into WFSTATES(WFTYPE,WFID,PID,CON,WERT) values (:b0,:b1,:b2,:b3,:b4)",
                        {lm_wftype, lm_wfid, lm_pid, lm_state_table[i].con, lm_state_table[i].isin});
    // Activities whose father is -1 get no row, and later updates for them match nothing.
    for (int32_t i = 0; i < lm_activity_count; i++)
        if (lm_activity_table[i].father != -1)
            lm_dbs_exec(name,
                        "insert into WFACTIVITIES(WFTYPE,WFID,PID,ID,WERT,PREV,SCHEDCOUNT,DATA) values "
                        "(:b0,:b1,:b2,:b3,:b4,0,(-1),0)",
                        {lm_wftype, lm_wfid, lm_pid, i, lm_activity_table[i].status});
    for (int32_t i = 0; i < lm_event_count; i++)
        if (lm_event_table[i].flag == 0)
            lm_dbs_exec(name, "insert into WFEVENTS(WFTYPE,WFID,PID,ID,WERT) values (:b0,:b1,:b2,:b3,0)",
                        {lm_wftype, lm_wfid, lm_pid, i});
    for (int32_t i = 0; i < lm_timeout_count; i++)
        lm_dbs_exec(name, "insert into WFTIMEOUTS(WFTYPE,WFID,PID,ID,BEGINN,DAUER) values (:b0,:b1,:b2,:b3,0,0.0)",
                    {lm_wftype, lm_wfid, lm_pid, i});
    for (int32_t i = 0; i < lm_condition_count; i++)
        lm_dbs_exec(name, "insert into WFCONDITIONS(WFTYPE,WFID,PID,ID,WERT) values (:b0,:b1,:b2,:b3,0)",
                    {lm_wftype, lm_wfid, lm_pid, i});
    for (int32_t i = 0; i < lm_real_count; i++)
        lm_dbs_exec(name, "insert into WFREALS(WFTYPE,WFID,PID,ID,WERT) values (:b0,:b1,:b2,:b3,0.0)",
                    {lm_wftype, lm_wfid, lm_pid, i});
    for (int32_t i = 0; i < lm_integer_count; i++)
        lm_dbs_exec(name, "insert into WFINTEGERS(WFTYPE,WFID,PID,ID,WERT) values (:b0,:b1,:b2,:b3,0)",
                    {lm_wftype, lm_wfid, lm_pid, i});
    for (int32_t i = 0; i < lm_bit_count; i++)
        lm_dbs_exec(name, "insert into WFBITS(WFTYPE,WFID,PID,ID,WERT) values (:b0,:b1,:b2,:b3,0)",
                    {lm_wftype, lm_wfid, lm_pid, i});
    for (int32_t i = 0; i < lm_string_count; i++)
        lm_dbs_exec(name, "insert into WFSTRINGS(WFTYPE,WFID,PID,ID,WERT) values (:b0,:b1,:b2,:b3,'')",
                    {lm_wftype, lm_wfid, lm_pid, i});
}

void lm_snp_commit(void) {
    if (snp_in_database()) {
        lm_dbs_commit();
        return;
    }
    // The file has to be on disk before the database commit makes its step the committed one. If
    // the process dies between the two, the run row still names the previous step, whose file lies
    // untouched in the other slot.
    if (!lm_log_broken) lm_snp_file_commit();
    lm_dbs_commit();
    // A file of a step that did not commit is not the committed one.
    if (!lm_log_broken) lm_snp_file_committed(snp_written_slot, lm_wfstep);
}

// The result points to a static buffer that the next call overwrites; copy it before asking for
// the other slot.
const char *lm_snp_file_name(int parity) {
    static char name[128];
    snprintf(name, sizeof name, SNP_FILE_FORMAT, lm_directory, lm_wftype, lm_wfid, lm_pid, parity);
    return name;
}

// "id text": a text with a line end goes escaped, its id marked.
static void snp_text_line(FILE *fp, int32_t id, const char *text) {
    // The mark sticks to the id, as the last character of the first word, and tells rest_after_id
    // to unescape. Unmarked text is taken as it stands up to the line end: id 4 with "a b" gives
    // the line "4 a b".
    if (lm_value_needs_escape(text))
        fprintf(fp, "%d%c %s\n", id, LM_ESCAPE_MARK, lm_escape_value(text).c_str());
    else
        fprintf(fp, "%d %s\n", id, text ? text : "");
}

// The file of the committed step is never overwritten by another step: a
// step writes the slot of its parity unless that slot holds the committed
// snapshot, then the other one.  The step that WFPROCS names is found in
// the file's "#step" line (file_lm_open).  A step committed a second time
// (both commits of one main-loop pass) rewrites its own slot.  The file is
// written as "<name>.new" and renamed over its slot once it is on disk; a
// crash while it is written leaves that ".new" file, which the next commit
// of the slot writes anew and the end of the run removes.
void lm_snp_file_commit(void) {
    int slot = lm_wfstep % 2;
    // Say step 7 is committed in slot 1. Step 8 takes slot 0 by parity. Were step 9 to come next
    // instead, its parity would hit the committed slot 1, so it goes to slot 0. A second commit of
    // step 9 then stays in slot 0, where parity alone would have sent it to slot 1.
    if (snp_committed_step == lm_wfstep && snp_committed_slot >= 0) slot = snp_committed_slot;
    else if (slot == snp_committed_slot) slot = 1 - slot;
    snp_written_slot = slot;
    std::string name = lm_snp_file_name(slot);
    std::string part = name + ".new";
    FILE *fp = co_fopen("lm_snp_file_commit()", part.c_str(), "w");
    // file_lm_open compares this first line as a whole and then skips exactly two lines, the empty
    // one and "#changes". An extra line here would upset that count.
    fprintf(fp, "#step %d\n\n", lm_wfstep);
    fprintf(fp, "#changes %d\n", lm_step_has_changes);
    // The empty line before a header ends the section above it for snp_section, even if that
    // section has no rows. The reader goes through the file once, so a section added or moved here
    // needs its read step at the same place in the restore order.
    fprintf(fp, "\n#timeouts\n");
    for (int32_t i = 0; i < lm_timeout_count; i++)
        if (lm_timeout_table[i].duration > 0.0)
            fprintf(fp, "%d %ld %lf\n", i, (long)lm_timeout_table[i].start, lm_timeout_table[i].duration);
    fprintf(fp, "\n#states\n");
    // lm_save_state takes a state as active only if the second word is exactly "1".
    for (int32_t i = 0; i < lm_state_count; i++)
        if (lm_state_table[i].son == -1) fprintf(fp, "%d %d\n", lm_state_table[i].con, lm_state_table[i].isin);
    fprintf(fp, "\n#activities\n");
    for (int32_t i = 0; i < lm_activity_count; i++) {
        lmiActivityEntry *e = &lm_activity_table[i];
        int prev = e->record ? lm_wfe_get_prev_act_status(e->record) : 1;
        int data = atoi(lm_get_user_data_from_list(i));
        // file_activity_line picks words by position: id, status, schedcount and, as the fifth
        // word, the previous status. It does not read the data in fourth place, but that word must
        // stay so the fifth keeps its position.
        fprintf(fp, "%d %d %d %d %d\n", i, e->status, e->schedcount, data, prev);
    }
    fprintf(fp, "\n#events\n");
    for (int32_t i = 0; i < lm_event_count; i++)
        if (lm_event_table[i].flag == 0) fprintf(fp, "%d %d\n", i, lm_event_table[i].value);
    fprintf(fp, "\n#conditions\n");
    for (int32_t i = 0; i < lm_condition_count; i++) fprintf(fp, "%d %d\n", i, lm_condition_table[i].value);
    fprintf(fp, "\n#strings\n");
    for (int32_t i = 0; i < lm_string_count; i++) snp_text_line(fp, i, lm_string_table[i].value);
    fprintf(fp, "\n#integers\n");
    for (int32_t i = 0; i < lm_integer_count; i++) fprintf(fp, "%d %d\n", i, lm_integer_table[i].value);
    fprintf(fp, "\n#reals\n");
    for (int32_t i = 0; i < lm_real_count; i++) fprintf(fp, "%d %f\n", i, lm_real_table[i].value);
    fprintf(fp, "\n#userdata\n");
    for (UData *u = lm_udata; u; u = u->next) snp_text_line(fp, u->id, u->text);
    // A snapshot that is not complete on disk, under its name, must not be
    // committed.
    bool written = !ferror(fp) && fflush(fp) == 0 && fsync(fileno(fp)) == 0;
    // fclose stands first so that the file is closed even when an earlier check failed; its own
    // failure counts too, as buffered data may be lost there.
    written = fclose(fp) == 0 && written;
    // The rename swaps the finished file into its slot in one step, so a reader finds either the
    // old snapshot or the whole new one. Syncing the directory makes the new name itself last
    // through a crash.
    if (!written || rename(part.c_str(), name.c_str()) != 0 || !lm_sync_directory(lm_directory)) {
        lm_note_fault(std::string("snapshot file ") + name + ": " + strerror(errno));
        remove(part.c_str());
    }
}

void lm_snp_abort(void) {
    // The file form keeps the aborted step's values in memory; they go into
    // the next snapshot file.
    if (snp_in_database()) lm_dbs_abort();
}

// In the database form the deletions are not committed here; they take effect with the caller's
// next commit.
void lm_snp_clear_log(void) {
    if (!snp_in_database()) {
        snp_remove_files();
        return;
    }
    static const char *const tables[] = {"WFSTATES",  "WFACTIVITIES", "WFEVENTS", "WFCONDITIONS", "WFSTRINGS",
                                         "WFINTEGERS", "WFBITS",      "WFREALS",  "WFTIMEOUTS",   "WFUSERDATA"};
    for (const char *table : tables) {
        // A table name cannot be a bind variable, so it is joined into the text; the three run
        // numbers are bound as usual. The list covers the tables filled by lm_snp_dbs_init plus
        // WFUSERDATA, and a new snapshot table has to be added to it.
        std::string sql = std::string("delete  from ") + table + "  where ((WFTYPE=:b0 and WFID=:b1) and PID=:b2)";
        lm_dbs_exec("lm_snp_clear_log", sql.c_str(), {lm_wftype, lm_wfid, lm_pid});
    }
}
