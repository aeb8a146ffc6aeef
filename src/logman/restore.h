// Recovery from the snapshot (file or tables) and from the latest values of
// the total sequential log; the log file readers of the playback; the list
// of pending timeouts shared with the playback and the script exporter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Dispatch keys: lm_recmode or-ed with lm_destination.
enum { LM_KEY_SNP_FILE = 10, LM_KEY_SNP_DATABASE = 18, LM_KEY_TSEQ_DATABASE = 20 };
int lm_recovery_key(void);

// The three drivers.
void lm_filerecovery(void);
void lm_log_to_Con(void);
void lm_log_to_con(void);

// Restore steps; each reads the source of the dispatch key.
void set_timeouts(void);
void set_activities(void);
// The restored state at position pos (lm_stval) is to be exited.
bool lm_state_restored_inactive(int32_t pos);
void set_panel(void);
void set_events(void);
void set_data_items_and_conditions(void);
void set_userdata(void);

// The file of the current lm_recmode: the snapshot of lm_last_step (mode 2)
// or the sequential log, for reading and writing (mode 1).
FILE *file_lm_open(void);
// Next record of the sequential log file; its step, or -1 at the end of the
// file or at the first record of a step after lm_last_step.  value: at least
// 256 bytes.
int file_lm_get_logsatz(char *phase, int32_t *typ, int32_t *id, std::string *value, int32_t *time, int32_t *lsn);
FILE *get_logfile_ptr(void);
// Offset in the log file behind the last record that file_lm_get_logsatz
// handed out: where the run's next records go.
long file_lm_end_of_records(void);

// Reader code of a sequential record kind, -1 for a kind not replayed.
int32_t lm_kind_code(const char *typ);

int32_t lm_state_father(int32_t con);

// A restored or logged text into a string entry, whole.
struct lmiStringEntry;
void lm_set_string_value(lmiStringEntry *e, const char *text);
// A text into a caller's buffer of size bytes, cut to fit.
void lm_copy_text(char *buf, size_t size, const char *text);

// Pending timeouts, in order of appending.
struct lmTimeout {
    lmTimeout *next;
    int32_t id;
    double time;
    int32_t base;
};
extern lmTimeout *q_tm;
extern lmTimeout *tm;  // tail, also the cursor of the walks
void lm_save_timeout(int32_t id, const char *text, int32_t number);
void lm_plb_save_timeout(int32_t id, const char *text, int32_t base);
void lm_plb_delete_timeout(int32_t id);
void lm_start_timeouts(void);
void lm_sc_tmo(int32_t id, double time);
