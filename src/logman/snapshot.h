// Snapshot log: the latest value of every logged entity, in the snapshot
// tables (LM_DATABASE) or in the index tables written to one of two
// snapshot files at every commit (LM_FILE).
#pragma once

#include <cstdint>

void lm_snp_log_state(int32_t id, int value);
void lm_snp_log_event(int32_t id, int32_t step);
void lm_snp_log_condition(int32_t id, int value);
void lm_snp_log_integer(int32_t id, int32_t value);
void lm_snp_log_real(int32_t id, double value);
void lm_snp_log_string(int32_t id, const char *text);
void lm_snp_log_userdata(int32_t id, const char *text);
void lm_snp_log_activity(int32_t id, int status);
// PREV 1: the activity's start went out.
void lm_snp_log_dispatch(int32_t id);
void lm_snp_log_scheduler(int32_t id, int count, int data);
void lm_snp_log_bit(int32_t id, int value);
void lm_snp_log_tmo(int32_t id, long start, double duration);
void lm_snp_Clear_tmo(int32_t id);

void lm_snp_init(void);       // fresh run
void lm_snp_dbs_init(void);
void lm_snp_commit(void);     // at lm_commit
void lm_snp_file_commit(void);
// The snapshot file that holds the committed step (slot 0 or 1; -1 none):
// the next commit of another step leaves it alone.
void lm_snp_file_committed(int slot, int32_t step);
void lm_snp_abort(void);      // at lm_abort
void lm_snp_clear_log(void);  // end of the run

// Name of the snapshot file of a step's parity (0 or 1).
const char *lm_snp_file_name(int parity);
