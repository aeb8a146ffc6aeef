/*
 * Replays a run's log as a playback script and keeps small status files under /tmp. For the
 * script, rows reach lm_save_record, which gathers data changes in the list q_lr and flushes them
 * through write_records_to_plb when the step number advances, while timeout and activity lines go
 * straight to the file. The stream fp is shared by these writers, which put out nothing while it
 * is null. The status functions do not use it and build their paths from the run's ids.
 */
#include "logman/export.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "logman/dbreaders.h"
#include "logman/fileopen.h"
#include "logman/index.h"
#include "logman/loggers.h"
#include "logman/restore.h"
#include "logman/startup.h"
#include "logman/textutil.h"

lmRecord *q_lr = nullptr;
lmRecord *lr = nullptr;
FILE *fp = nullptr;

static const char DESKTOP_STATUS_FORMAT[] = "/tmp/lm_%d_%d_%d_%d.dt";
static const char NAMED_STATUS_FORMAT[] = "/tmp/lm_%d_%d_%d_%s.ap";

void lm_log_to_plb(const char *name) {
    tm = nullptr;
    q_tm = nullptr;
    lr = nullptr;
    q_lr = nullptr;
    create_pdbrc(name);
    create_plb(name);
}

void create_pdbrc(const char *name) {
    FILE *f = co_fopen("log:create_pdbrc", ".pdbrc", "w");
    fprintf(f, "load %s.plb\n", name);
    fclose(f);
}

// The stream must be open before the reader runs, since the writers skip their output without it.
// Timeouts left in q_tm follow last, and fp returns to null so that a later call cannot write to a
// closed stream.
void create_plb(const char *name) {
    std::string path = std::string(name) + ".plb";
    fp = co_fopen("log:create_plb", path.c_str(), "w");
    dbs_lm_read_record_plb();
    write_timeouts_to_plb();
    fclose(fp);
    fp = nullptr;
}

// STEP gives 0 and user data -1; lm_save_record ignores both in its default case.
int analyse_logsatz(const char *typ) {
    if (strcmp(typ, "STEP") == 0) return 0;
    int code = lm_kind_code(typ);
    return code == 17 ? -1 : code;  // user data is not part of a script
}

// Appends at the tail with a copy of the value, null becoming an empty string. The list owns node
// and copy until write_records_to_plb frees them.
void insert_in_list(int32_t kind, int32_t id, const char *value) {
    lmRecord *n = static_cast<lmRecord *>(malloc(sizeof(lmRecord)));
    char *copy = n ? strdup(value ? value : "") : nullptr;
    if (!n || !copy) {
        printf("ERROR 10018 *** log:insert_in_list");
        lm_exit_process();
    }
    n->next = nullptr;
    n->kind = kind;
    n->id = id;
    n->value = copy;
    if (lr)
        lr->next = n;
    else
        q_lr = n;
    lr = n;
}

static bool in_table(int32_t id, int32_t count) { return id >= 0 && id < count; }

// Only a step exactly one above prevstep flushes: with prevstep 4, a row of step 5 first writes
// out what was gathered before, then starts the new list.
void lm_save_record(int32_t id, const char *typ, const char *value, int32_t time, int32_t step, int32_t prevstep) {
    if (step == prevstep + 1) write_records_to_plb();
    switch (analyse_logsatz(typ)) {
    case 1:
        if (in_table(id, lm_event_count) && lm_event_table[id].flag == 0) insert_in_list(1, id, "");
        break;
    case 2:
        if (in_table(id, lm_condition_count) && lm_condition_table[id].flag == 1) insert_in_list(2, id, value);
        break;
    // No range check here; record_name does it when the list is written.
    case 3:
    case 5:
    case 6:
        insert_in_list(analyse_logsatz(typ), id, value);
        break;
    case 7:
        // Written at once, so this line stands ahead of the records still waiting in the list.
        if (strcmp(value, "ENDED") == 0) {
            if (fp) fprintf(fp, "start timeout %d 0.0\n", id);
            lm_plb_delete_timeout(id);
        } else {
            lm_plb_save_timeout(id, value, time);
        }
        break;
    case 8:
        if (strcmp(value, "STOPPED") == 0 && fp) fprintf(fp, "stop activity %d\n", id);
        break;
    case 10:
        if (in_table(id, lm_activity_count)) {
            std::string word(strlen(value) + 1, '\0');  // WERT is read whole
            lm_firstword(value, &word[0]);
            lm_activity_table[id].recschedcount = atoi(word.c_str());
        }
        break;
    default:
        break;
    }
}

// A record whose id lies outside its table names nothing; it is left out.
static const char *record_name(const lmRecord *r) {
    switch (r->kind) {
    case 1:
        return in_table(r->id, lm_event_count) ? lm_event_table[r->id].name : nullptr;
    case 2:
        return in_table(r->id, lm_condition_count) ? lm_condition_table[r->id].name : nullptr;
    case 3:
        return in_table(r->id, lm_string_count) ? lm_string_table[r->id].name : nullptr;
    case 5:
        return in_table(r->id, lm_integer_count) ? lm_integer_table[r->id].name : nullptr;
    case 6:
        return in_table(r->id, lm_real_count) ? lm_real_table[r->id].name : nullptr;
    }
    return nullptr;
}

// The step line is written even for an empty list. Nodes are freed whether or not they could be
// written, so the list is empty afterwards.
void write_records_to_plb(void) {
    if (fp) fprintf(fp, "step\n");
    lmRecord *r = q_lr;
    while (r) {
        const char *name = record_name(r);
        if (fp && name) {
            switch (r->kind) {
            case 1:
                fprintf(fp, "set event %s\n", name);
                break;
            case 2:
                fprintf(fp, "set condition %s:=%s\n", name, r->value);
                break;
            // Only strings are quoted: abc gives :='abc', while an integer 5 gives :=5 through the
            // default case.
            case 3:
                fprintf(fp, "set data_item %s:='%s'\n", name, r->value);
                break;
            default:
                fprintf(fp, "set data_item %s:=%s\n", name, r->value);
                break;
            }
        }
        lmRecord *next = r->next;
        free(r->value);
        free(r);
        r = next;
    }
    q_lr = lr = nullptr;
}

void write_timeouts_to_plb(void) {
    if (!fp) return;
    fprintf(fp, "step\n");
    for (tm = q_tm; tm; tm = tm->next) fprintf(fp, "start timeout %d %lf\n", tm->id, tm->base + tm->time);
}

// ---------------------------------------------------------------- status files

static int read_status_file(const char *path, int size) {
    FILE *f = lm_open_file(path, "r");
    if (!f) return -1;
    char line[256] = "";
    // fgets stores one character less than its count, hence size + 1: 39 reads up to 39
    // characters, and 255 just fills the 256-byte line with its terminator.
    bool got = fgets(line, size + 1 < (int)sizeof line ? size + 1 : (int)sizeof line, f) != nullptr;
    fclose(f);
    return got ? atoi(line) : -1;  // an empty file holds no status
}

static std::string desktop_status_name(int32_t t, int32_t i, int32_t p, int32_t n) {
    char name[128];
    snprintf(name, sizeof name, DESKTOP_STATUS_FORMAT, t, i, p, n);
    return name;
}

void lmi_write_status(void *desktop, int status) {
    if (lm_logmode <= 0) return;
    std::string path = desktop_status_name(lmi_wftype, lmi_wfid, lmi_pid, lmi_ptr2dtid(desktop));
    FILE *f = co_fopen("lmi_write_status", path.c_str(), "w");
    fprintf(f, "%d", status);
    fclose(f);
}

int lmi_read_status(void *desktop) {
    return read_status_file(desktop_status_name(lmi_wftype, lmi_wfid, lmi_pid, lmi_ptr2dtid(desktop)).c_str(), 39);
}

// The status file of an activity or desktop name; empty for a name that
// would lead out of the directory.
static std::string named_status_name(const char *name) {
    if (!name || strchr(name, '/')) return "";
    // Desktop names get the .dt form with the activity id, other names the .ap form with the name
    // itself.
    if (strstr(name, "DESKTOP")) return desktop_status_name(lm_wftype, lm_wfid, lm_pid, lm_activity_id(name));
    char path[512];
    snprintf(path, sizeof path, NAMED_STATUS_FORMAT, lm_wftype, lm_wfid, lm_pid, name);
    return path;
}

// Returns 1 once written, or -1 with logging off, a refused name or a file that cannot be opened.
// lm_read_status gives back only the leading number: 12 busy reads as 12.
int lm_write_status(const char *name, const char *text) {
    if (lm_logmode <= 0) return -1;
    std::string path = named_status_name(name);
    if (path.empty()) return -1;
    FILE *f = lm_open_file(path.c_str(), "w");
    if (!f) return -1;
    fputs(text ? text : "", f);
    fflush(f);
    fclose(f);
    return 1;
}

int lm_read_status(const char *name) {
    std::string path = named_status_name(name);
    if (path.empty()) return -1;
    return read_status_file(path.c_str(), 255);
}
