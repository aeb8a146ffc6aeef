#include "logman/restore.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "logman/bridge.h"
#include "logman/dbreaders.h"
#include "logman/index.h"
#include "logman/loggers.h"
#include "logman/logfault.h"
#include "logman/recovery.h"
#include "logman/snapshot.h"
#include "logman/startup.h"
#include "logman/steplog.h"
#include "logman/textutil.h"
#include "logman/valuetext.h"

lmTimeout *q_tm = nullptr;
lmTimeout *tm = nullptr;

static FILE *fp_log = nullptr;
static long fp_log_good_end = 0;

// The current line of the log or snapshot file, read whole: a string value
// is the rest of its line, of any length.
static std::string file_line;

static const char SNP_OPEN_FORMAT[] = "%s/lm_%i_%i_%i.snp%i";

int lm_recovery_key(void) { return lm_recmode | lm_destination; }

// ---------------------------------------------------------------- timeouts

static lmTimeout *tmo_append(int32_t id, double time, int32_t base, const char *where) {
    lmTimeout *n = static_cast<lmTimeout *>(malloc(sizeof(lmTimeout)));
    if (!n) {
        printf("ERROR 10018 *** %s", where);
        lm_exit_process();
    }
    n->next = nullptr;
    n->id = id;
    n->time = time;
    n->base = base;
    if (tm)
        tm->next = n;
    else
        q_tm = n;
    tm = n;
    return n;
}

// Unlinks every node of the id; the tail then names the last node left.
// Nodes stay allocated: they are never released.
static void tmo_remove(int32_t id) {
    lmTimeout **link = &q_tm;
    tm = nullptr;
    while (*link) {
        if ((*link)->id == id) {
            *link = (*link)->next;
        } else {
            tm = *link;
            link = &(*link)->next;
        }
    }
}

void lm_save_timeout(int32_t id, const char *text, int32_t number) {
    if (lm_recmode != LM_TOTAL_SEQUENTIAL_LOG) {
        lm_sc_tmo(id, atof(text) + number);
        return;
    }
    if (strcmp(text, "ENDED") == 0)
        tmo_remove(id);
    else
        tmo_append(id, atof(text) + number, 0, "log:lm_save_timeouts");
}

void lm_plb_save_timeout(int32_t id, const char *text, int32_t base) {
    tmo_append(id, atof(text), base, "log:save_timeout");
}

void lm_plb_delete_timeout(int32_t id) { tmo_remove(id); }

void lm_start_timeouts(void) {
    for (tm = q_tm; tm; tm = tm->next) lm_sc_tmo(tm->id, tm->base + tm->time);
}

void lm_sc_tmo(int32_t id, double time) {
    if (time != 0) lm_logtmo = 1;
    if (lm_initmode == 1) return;
    double delay = time - lm_wfstartzeit;
    if (delay < 0) delay = 0;
    // A timeout without an entry (the table is empty in this system) has
    // nothing to restart.
    if (id < 0 || id >= lm_timeout_count) return;
    lm_wfe_sc_tmo(lm_timeout_table[id].record, delay);
}

void lm_copy_text(char *buf, size_t size, const char *text) {
    if (size == 0) return;
    size_t n = text ? strlen(text) : 0;
    if (n >= size) n = size - 1;
    if (n) memcpy(buf, text, n);
    buf[n] = '\0';
}

void lm_set_string_value(lmiStringEntry *e, const char *text) {
    char *copy = strdup(text ? text : "");
    if (!copy) return;  // out of memory: the entry keeps its value
    free(e->value);
    e->value = copy;
}

// ---------------------------------------------------------------- states

int32_t lm_get_index(int32_t con) {
    for (int32_t i = 0; i < lm_state_count; i++)
        if (lm_stcon[i] == con) return i;
    return -1;
}

int32_t lm_state_father(int32_t con) {
    int32_t father = -1;
    bool found = false;
    for (int32_t i = 0; i < lm_state_count; i++)
        if (lm_state_table[i].con == con) {
            father = lm_state_table[i].father;
            found = true;
        }
    return found ? father : -1;
}

void lm_save_state(int32_t con, const char *text) {
    int32_t p = lm_get_index(con);
    if (p < 0) return;
    bool active = (lm_recmode == LM_TOTAL_SEQUENTIAL_LOG && strcmp(text, "ENTERED") == 0) ||
                  (lm_recmode == LM_SNAPSHOT_LOG && strcmp(text, "1") == 0);
    if (!active) {
        lm_stval[p] = 0;
        return;
    }
    // An active state makes its ancestors active; the bound guards a father
    // chain that loops.
    for (int32_t s = con, n = 0; s >= 0 && n <= lm_state_count; s = lm_state_father(s), n++) {
        int32_t q = lm_get_index(s);
        if (q < 0) break;
        lm_stval[q] = 1;
    }
}

// ---------------------------------------------------------------- files

FILE *get_logfile_ptr(void) { return fp_log; }
long file_lm_end_of_records(void) { return fp_log_good_end; }

static bool read_line(void) {
    file_line.clear();
    if (!fp_log) return false;
    int c;
    while ((c = fgetc(fp_log)) != EOF) {
        file_line += static_cast<char>(c);
        if (c == '\n') break;
    }
    if (ferror(fp_log)) lm_note_fault(std::string("reading the log: ") + strerror(errno));
    return !file_line.empty();
}

// The n-th word of a line, "" when it has fewer.
static std::string word_at(const char *line, int n) {
    std::string word(strlen(line) + 1, '\0');
    if (lm_wordno(line, &word[0], n) < 0) return "";
    word.resize(strlen(word.c_str()));
    return word;
}

FILE *file_lm_open(void) {
    lm_trace("file_lm_open", "started\n");
    char name[160];
    if (lm_recmode == LM_SNAPSHOT_LOG) {
        // The snapshot of the committed step is the file whose "#step" line
        // names it; the other one may hold a later step that never committed.
        fp_log = nullptr;
        for (int k = 0; k < 2 && !fp_log; k++) {
            int slot = (lm_last_step + k) % 2;
            snprintf(name, sizeof name, SNP_OPEN_FORMAT, lm_directory, lm_wftype, lm_wfid, lm_pid, slot);
            fp_log = fopen(name, "r");
            if (!fp_log) continue;
            read_line();
            char want[32];
            snprintf(want, sizeof want, "#step %d\n", lm_last_step);
            if (file_line == want) {
                lm_snp_file_committed(slot, lm_last_step);
            } else {
                fclose(fp_log);
                fp_log = nullptr;
            }
        }
        if (!fp_log) {
            printf("ERROR 10001 *** No snapshot file of step %d: %s/lm_%i_%i_%i.snp0 and .snp1\n", lm_last_step,
                   lm_directory, lm_wftype, lm_wfid, lm_pid);
            lm_exit_process();
        }
        for (int i = 0; i < 2; i++) read_line();  // empty line, changes
    } else {
        lm_seq_file_name(name, sizeof name);
        fp_log = co_fopen("log:file_lm_open", name, "r+");
    }
    fp_log_good_end = 0;
    return fp_log;
}

int32_t lm_kind_code(const char *typ) {
    static const struct {
        const char *text;
        int32_t code;
    } kinds[] = {{"EVENT", 1},   {"CONDITION", 2}, {"STRING", 3},    {"INTEGER", 5},
                 {"REAL", 6},    {"TIMEOUT", 7},   {"ACTIVITY", 8},  {"LO_MAIN", 9},
                 {"SCHEDULER", 10}, {"UPDATE", 11}, {"USERDATA", 17}};
    for (const auto &k : kinds)
        if (strcmp(typ, k.text) == 0) return k.code;
    return -1;
}

// Splits a log line into its first six words and the value, the rest of
// the line behind the sixth word and its one blank, taken as it stands (runs
// of blanks included).  False for a line with fewer words or without its
// line end: a line cut short by a crash while it was written.
static bool split_log_line(const std::string &line, std::string w[6], std::string *value) {
    if (line.empty() || line.back() != '\n') return false;
    size_t end = line.size() - 1, i = 0;
    for (int k = 0; k < 6; k++) {
        while (i < end && line[i] == ' ') i++;
        size_t start = i;
        while (i < end && line[i] != ' ') i++;
        if (i == start) return false;
        w[k] = line.substr(start, i - start);
    }
    if (i < end) i++;  // the blank before the value
    *value = line.substr(i, end - i);
    return true;
}

int file_lm_get_logsatz(char *phase, int32_t *typ, int32_t *id, std::string *value, int32_t *time, int32_t *lsn) {
    lm_trace("file_lm_get_logsatz", "started");
    lm_trace("file_lm_get_logsatz", "fp_log=%p\n", (void *)fp_log);
    long start = fp_log ? ftell(fp_log) : 0;
    if (!read_line()) return -1;
    lm_trace("file_lm_get_logsatz", "%s", file_line.c_str());
    std::string w[6], text;
    if (!split_log_line(file_line, w, &text)) {
        fseek(fp_log, start, SEEK_SET);
        return -1;
    }
    int32_t step = atoi(w[2].c_str());
    if (step > lm_last_step) {
        fseek(fp_log, start, SEEK_SET);
        return -1;
    }
    *phase = w[3][0];
    *typ = lm_kind_code(w[4].c_str());
    *id = atoi(w[5].c_str());
    *value = w[3].size() > 1 && w[3].back() == LM_ESCAPE_MARK ? lm_unescape_value(text) : text;
    *time = atoi(w[0].c_str());
    *lsn = atoi(w[1].c_str());
    fp_log_good_end = ftell(fp_log);
    return step;
}

// Skips to the section's header line, then hands every line up to the next
// empty line to the handler.  The file is never rewound: sections are found
// only in the order in which the writer puts them.
static void snp_section(const char *header, void (*handle)(const char *line)) {
    if (!fp_log) return;
    std::string wanted = std::string(header) + "\n";
    while (read_line())
        if (wanted == file_line) break;
    while (read_line()) {
        if (file_line == "\n") break;
        handle(file_line.c_str());
    }
}

static int32_t word_int(const char *line, int n) { return atoi(word_at(line, n).c_str()); }

// The text behind the id and one separating character, without the line
// end; unescaped when the id is marked.
static std::string rest_after_id(const char *line, size_t *offs = nullptr, size_t *idlen = nullptr) {
    const char *p = line;
    while (*p == ' ') p++;
    const char *idstart = p;
    while (*p && *p != ' ' && *p != '\n') p++;
    if (offs) *offs = idstart - line;
    if (idlen) *idlen = p - idstart;
    bool escaped = p > idstart && p[-1] == LM_ESCAPE_MARK;
    if (*p && *p != '\n') p++;
    std::string text(p);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return escaped ? lm_unescape_value(text) : text;
}

static void file_timeout_line(const char *line) {
    int32_t b = word_int(line, 3);
    if (b == 0) return;
    lm_save_timeout(word_int(line, 1), word_at(line, 2).c_str(), b);
}

static void file_state_line(const char *line) {
    lm_save_state(word_int(line, 1), word_at(line, 2).c_str());
}

void file_lm_read_states(void) { snp_section("#states", file_state_line); }

static void file_activity_line(const char *line) {
    int32_t id = word_int(line, 1);
    if (word_int(line, 2) != 1 || id < 0 || id >= lm_activity_count) return;
    lmiActivityEntry *e = &lm_activity_table[id];
    e->recschedcount = word_int(line, 3);
    lm_wfe_start(e->record);
    lm_wfe_set_prev_act_status(e->record, word_int(line, 5));
}

static void file_event_line(const char *line) {
    int32_t id = word_int(line, 1);
    if (id < 0 || id >= lm_event_count) return;
    if (word_int(line, 2) == lm_last_step) lm_wfe_gen(lm_event_table[id].record);
}

static void file_condition_line(const char *line) {
    int32_t id = word_int(line, 1), value = word_int(line, 2);
    if (value == -1 || id < 0 || id >= lm_condition_count) return;
    lm_condition_table[id].value = value;
    lm_wfe_setc(lm_condition_table[id].record, value);
}

static void file_string_line(const char *line) {
    int32_t id = word_int(line, 1);
    if (id < 0 || id >= lm_string_count) return;
    lmiStringEntry *e = &lm_string_table[id];
    lm_set_string_value(e, rest_after_id(line).c_str());
    lm_wfe_sets(e->record, e->value);
}

static void file_integer_line(const char *line) {
    int32_t id = word_int(line, 1);
    if (id < 0 || id >= lm_integer_count) return;
    lm_integer_table[id].value = word_int(line, 2);
    lm_wfe_seti(lm_integer_table[id].record, lm_integer_table[id].value);
}

static void file_real_line(const char *line) {
    int32_t id = word_int(line, 1);
    if (id < 0 || id >= lm_real_count) return;
    lm_real_table[id].value = atof(word_at(line, 2).c_str());
    lm_wfe_setd(lm_real_table[id].record, lm_real_table[id].value);
}

static void file_userdata_line(const char *line) {
    size_t offs = 0, idlen = 0;
    std::string text = rest_after_id(line, &offs, &idlen);
    printf("file_line=%s\n", line);
    printf("offs=%d\n", (int)offs);
    printf("strlen(wort)=%d\n", (int)idlen);
    lm_set_user_data_in_list(word_int(line, 1), text.c_str());
}

// ---------------------------------------------------------------- steps

void set_timeouts(void) {
    switch (lm_recovery_key()) {
    case LM_KEY_SNP_FILE:
        snp_section("#timeouts", file_timeout_line);
        break;
    case LM_KEY_SNP_DATABASE:
        dbs_lm_read_timeouts_Con();
        break;
    case LM_KEY_TSEQ_DATABASE:
        q_tm = tm = nullptr;
        dbs_lm_read_timeouts_con();
        for (tm = q_tm; tm; tm = tm->next) lm_sc_tmo(tm->id, tm->time);
        break;
    }
}

void set_activities(void) {
    lm_trace("set_activities", "started\n");
    switch (lm_recovery_key()) {
    case LM_KEY_SNP_FILE:
        snp_section("#activities", file_activity_line);
        lm_wfe_stop_unrestored();
        break;
    case LM_KEY_SNP_DATABASE:
        dbs_lm_read_activities_Con();
        lm_wfe_stop_unrestored();
        break;
    case LM_KEY_TSEQ_DATABASE:
        dbs_lm_read_activities_con();
        break;
    }
}

bool lm_state_restored_inactive(int32_t pos) {
    // A state that the total sequential log never names has had the status
    // of the initial configuration ever since; a snapshot names every leaf.
    return lm_stval[pos] == 0 || (lm_stval[pos] == -1 && lm_recmode != LM_TOTAL_SEQUENTIAL_LOG);
}

void set_panel(void) {
    int key = lm_recovery_key();
    if (key != LM_KEY_SNP_FILE && key != LM_KEY_SNP_DATABASE && key != LM_KEY_TSEQ_DATABASE) return;
    // Exits before entries: exiting a state clears its OR parent's active
    // son, whichever son that is, so the restored active sons are entered last.
    for (int32_t i = 0; i < lm_state_count; i++)
        if (lm_state_restored_inactive(i)) lm_wfe_notify(i, 0);
    for (int32_t i = 0; i < lm_state_count; i++)
        if (lm_stval[i] == 1) lm_wfe_notify(i, 1);
}

void set_events(void) {
    switch (lm_recovery_key()) {
    case LM_KEY_SNP_FILE:
        snp_section("#events", file_event_line);
        break;
    case LM_KEY_SNP_DATABASE:
        dbs_lm_read_events_Con();
        break;
    case LM_KEY_TSEQ_DATABASE:
        dbs_lm_read_events_con();
        break;
    }
}

void set_data_items_and_conditions(void) {
    switch (lm_recovery_key()) {
    case LM_KEY_SNP_FILE:
        snp_section("#conditions", file_condition_line);
        snp_section("#strings", file_string_line);
        snp_section("#integers", file_integer_line);
        snp_section("#reals", file_real_line);
        break;
    case LM_KEY_SNP_DATABASE:
        dbs_lm_read_strings_Con();
        dbs_lm_read_integers_Con();
        dbs_lm_read_reals_Con();
        dbs_lm_read_conditions_Con();
        break;
    case LM_KEY_TSEQ_DATABASE:
        dbs_lm_read_data_items_and_conditions_con();
        break;
    }
}

void set_userdata(void) {
    lm_trace("set_userdata", "started\n");
    switch (lm_recovery_key()) {
    case LM_KEY_SNP_FILE:
        snp_section("#userdata", file_userdata_line);
        break;
    case LM_KEY_SNP_DATABASE:
        dbs_lm_read_userdata_Con();
        break;
    case LM_KEY_TSEQ_DATABASE:
        dbs_lm_read_userdata_con();
        break;
    }
}

// ---------------------------------------------------------------- drivers

// The restore steps common to the three drivers, in their order.
static void restore_values(const char *fn) {
    static const struct {
        const char *name;
        void (*step)(void);
    } steps[] = {{"set_timeouts", set_timeouts},
                 {"lm_wfe_set_conf", lm_wfe_set_conf},
                 {"set_activities", set_activities},
                 {"set_panel", set_panel},
                 {"set_events", set_events},
                 {"set_data_items_and_conditions", set_data_items_and_conditions},
                 {"set_userdata", set_userdata}};
    // A run that crashed before its first commit has no snapshot and no
    // committed record: its initial configuration is the state to resume.
    if (lm_last_step <= 0) return;
    // The chart's initial configuration is still pending; made current
    // first, the restored exits are not outweighed by the initial entries.
    lm_wfe_update();
    for (const auto &s : steps) {
        lm_trace(fn, "%s starting...\n", s.name);
        s.step();
    }
    lm_trace(fn, "set_userdata ended...\n");
}

static void recovery_ended(void) { printf("LOG MANAGER: Recovery beendet\n"); }

// The end of both snapshot drivers: the restored values made current, normal
// logging from step `step` + 1 on.
static void snapshot_restored(int32_t step) {
    if (lm_last_step <= 0) lm_wfe_hold_pending_starts();
    lm_wfe_update();
    lm_wfe_release_events();
    lm_wfe_redispatch();
    lm_wfe_update_panels();
    lm_wfstep = step;
    lm_recmode = 0;
    lm_logtmo = 1;
    lm_act_recovery = 1;
    printf("scheduler\n");
    lm_wfe_panel_recovery();
    recovery_ended();
}

void lm_filerecovery(void) {
    lm_trace("lm_recovery", "started\n");
    lm_load_step(&lm_last_step, &lm_step_has_changes);
    if (lm_last_step > 0) file_lm_open();
    restore_values("lm_filerecovery");
    if (fp_log) fclose(fp_log);
    fp_log = nullptr;
    snapshot_restored(lm_last_step + 1);
}

void lm_log_to_Con(void) {
    lm_load_step(&lm_last_step, &lm_step_has_changes);
    restore_values("lm_log_to_Con");
    snapshot_restored(lm_last_step + 1);
}

void lm_log_to_con(void) {
    lm_trace("lm_log_to_con", "started\n");
    lm_load_step(&lm_last_step, &lm_step_has_changes);
    restore_values("lm_log_to_con");
    if (lm_last_step <= 0) lm_wfe_hold_pending_starts();
    lm_wfe_update();
    lm_wfe_release_events();
    lm_wfe_redispatch();
    lm_wfe_update_panels();
    lm_wfstep = lm_last_step;
    lm_recmode = 0;
    lm_logtmo = 1;
    lm_lsn = lm_last_committed_lsn = lm_buf_lsn = lm_tseq_get_max_lsn();
    lm_act_recovery = 1;
    lm_wfe_panel_recovery();
    lm_buf_write_msg();
    lm_buf_free_msg();
    recovery_ended();
}
