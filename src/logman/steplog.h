// Step transaction: one interpreter step is one log transaction; the record
// and message buffers and the sequential log (file lines or WFLOG rows).
#pragma once

#include <cstdint>
#include <cstdio>

extern int32_t lm_wfstep;              // number of the current step
extern int32_t lm_lsn;                 // last record written
extern int32_t lm_buf_lsn;             // last record accepted
extern int32_t lm_last_committed_lsn;  // lm_buf_lsn at the last commit
extern long lm_step_log_length;        // bytes written since lm_begin
extern long lm_time;                   // time of the last log action
extern int lm_phase_of_changes;        // 0 until the update phase ended
extern int lm_step_has_early_changes;
extern int lm_step_has_late_changes;
extern int lm_last_step_has_late_changes;
// Result of the last commit: the step (or the late part of the one before)
// changed something.  The interpreter forces it for its first step.
extern int lm_step_has_changes;
extern int lm_isin_lo_main;
extern bool lm_step_open;              // lm_begin since the last commit or abort            // 1 while the step phase runs
extern FILE *logfile;                  // sequential log file (LM_FILE)

// The message line being formatted.
enum { LM_MESSAGE_SIZE = 256 };
extern char message[LM_MESSAGE_SIZE];

// Record buffer, in logging order.
struct Logsatz {
    Logsatz *next;
    char *typ;
    int32_t id;
    char *wert;
    char phase;
    int32_t step;  // the step that made the change, not the one that commits it
};
extern Logsatz *FirstLogsatz, *LastLogsatz;

// Message buffer, in order.
struct Message {
    Message *next;
    char *text;
};
extern Message *FirstMessage, *LastMessage;

void lm_begin(void);
void lm_commit(void);
// Takes the open step back.
void lm_abort(void);

// A step of its own inside the engine's open one (a put served while the
// engine sleeps): the engine's step number, change flags and buffered
// records are set aside and come back unchanged, and what the engine's step
// does afterwards (an abort included) cannot take this one back.  apply(arg)
// runs the setters.  False when the step did not commit (the log cannot be
// written, or a recovery is under way); the caller must not report success.
bool lm_side_step(void (*apply)(void *), void *arg);

// Accepts one record; its log sequence number.
int32_t lm_buf_write_log(const char *typ, int32_t id, const char *wert, char phase);
void lm_seq_write_log(const char *typ, int32_t id, const char *wert, char phase);
void lm_save_step(int32_t step, int changes);

void lm_buf_message(const char *line);
void lm_buf_write_msg(void);
void lm_buf_free_msg(void);
// Prints `message` (lm_msgmode 1) or buffers it (2); nothing with 0.
void lm_put_message(void);

void lm_buf_add(const char *typ, int32_t id, const char *wert, char phase);
void lm_buf_write(void);
void lm_buf_free(void);
void lm_buf_commit(void);
void lm_buf_abort(void);
void lm_seq_commit(void);
void lm_seq_abort(void);

// Name of the run's sequential log file.
void lm_seq_file_name(char *path, size_t size);
void lm_seq_init(void);
void lm_seq_clear_log(void);
int32_t lm_tseq_get_max_lsn(void);
