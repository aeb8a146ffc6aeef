#include "logman/loggers.h"

// Logging is not in place yet: every report is dropped.
void lm_log_state(int32_t sid, int entered) {}
void lm_log_event(Dataitem *event) {}
void lm_log_condition(Dataitem *cond, int value) {}
void lm_log_integer(Dataitem *item, int32_t value) {}
void lm_log_real(Dataitem *item, double value) {}
void lm_log_string(Dataitem *item, const char *text) {}
void lm_log_activity(Activity *act, int started) {}

void lm_log_start_update(void) {}
void lm_log_end_update(void) {}
void lm_log_start_lo_main(void) {}
void lm_log_end_lo_main(void) {}
