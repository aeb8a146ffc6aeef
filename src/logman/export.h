// Playback-script export of the run's WFLOG and the status files of
// activities and desktops: tools around a run use them, the engine does not.
#pragma once

#include <cstdint>
#include <cstdio>

// Record list of one step, in order of appending.
struct lmRecord {
    lmRecord *next;
    int32_t kind;  // 1 event, 2 condition, 3 string, 5 integer, 6 real
    int32_t id;
    char *value;
};
extern lmRecord *q_lr;
extern lmRecord *lr;  // tail, also the cursor of the walk
extern FILE *fp;      // the open script file

void lm_log_to_plb(const char *name);
void create_pdbrc(const char *name);
void create_plb(const char *name);
void lm_save_record(int32_t id, const char *typ, const char *value, int32_t time, int32_t step, int32_t prevstep);
int analyse_logsatz(const char *typ);
void insert_in_list(int32_t kind, int32_t id, const char *value);
void write_records_to_plb(void);
void write_timeouts_to_plb(void);

void lmi_write_status(void *desktop, int status);
int lmi_read_status(void *desktop);
int lm_write_status(const char *name, const char *text);
int lm_read_status(const char *name);
