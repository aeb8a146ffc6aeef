// Recovery and snapshot calls whose implementation is not in place yet:
// they do nothing, except that a snapshot step still ends its database
// transaction, so the run row's update does not keep the database locked.
#include "logman/dictionary.h"
#include "logman/recovery.h"
#include "logman/snapshot.h"

void lm_recovery(void) {}
int32_t lm_last_step = 0;
int32_t lm_recended = 0;
void lm_save_state(int32_t con, const char *text) {}
void file_lm_read_states(void) {}
void dbs_lm_read_states_Con(void) {}
void dbs_lm_read_states_con(void) {}

void lm_snp_log_state(int32_t id, int value) {}
void lm_snp_log_event(int32_t id, int32_t step) {}
void lm_snp_log_condition(int32_t id, int value) {}
void lm_snp_log_integer(int32_t id, int32_t value) {}
void lm_snp_log_real(int32_t id, double value) {}
void lm_snp_log_string(int32_t id, const char *text) {}
void lm_snp_log_userdata(int32_t id, const char *text) {}
void lm_snp_log_activity(int32_t id, int status) {}
void lm_snp_log_scheduler(int32_t id, int count, int data) {}
void lm_snp_log_bit(int32_t id, int value) {}
void lm_snp_log_tmo(int32_t id, long start, double duration) {}
void lm_snp_Clear_tmo(int32_t id) {}
void lm_snp_init(void) {}
void lm_snp_commit(void) { lm_dbs_commit(); }
void lm_snp_abort(void) { lm_dbs_abort(); }
