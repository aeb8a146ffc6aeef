// Recovery and the end of a run.
#pragma once

#include <cstdint>
#include <string>

// Set to 1 at the end of every recovery and back to 0 at once by
// lm_wfe_panel_recovery, still inside the recovery (a scheduler hook that
// has caught up with its logged calls sets it to 0 too).  While it is 1 the
// scheduler loggers write nothing and the start-activity callback and the
// change hook do nothing.
extern int lm_act_recovery;
extern int32_t lm_last_step;  // last committed step of the run being recovered
extern int32_t lm_recended;

// Brings the interpreter back to the last committed step of an unfinished run.
void lm_recovery(void);
void lm_seq_recovery(void);
void lm_snp_recovery(void);
void lm_tseq_recovery(void);
// The playback's source, the log file (LM_FILE) or WFLOG (LM_DATABASE): the
// next record's step, or -1 when there is none.
void lm_seq_recovery_init(void);
int lm_seq_get_logsatz(char *phase, int32_t *typ, int32_t *id, std::string *value, int32_t *time, int32_t *lsn);
void lm_seq_recovery_exit(void);

// Orderly end of a run: removes its log and its run row.
void lm_exit(void);
void lm_check_out(void);
void lm_clear_log(void);

// State restore sources (lm_init_conf): each (state id, value text) goes to
// lm_save_state.  The file reader reads the "#states" section of the
// snapshot file that the recovery opened.
void lm_save_state(int32_t con, const char *text);
int32_t lm_get_index(int32_t con);
void file_lm_read_states(void);
void dbs_lm_read_states_Con(void);
void dbs_lm_read_states_con(void);
