// Record loggers: the interpreter reports every change of a running chart
// here, and marks the two phases of each step.
#pragma once

#include <cstdint>

struct Activity;
struct Dataitem;

void lm_log_state(int32_t sid, int entered);  // sid from lmi_ptr2sid
void lm_log_event(Dataitem *event);
void lm_log_condition(Dataitem *cond, int value);
void lm_log_integer(Dataitem *item, int32_t value);
void lm_log_real(Dataitem *item, double value);
void lm_log_string(Dataitem *item, const char *text);
void lm_log_activity(Activity *act, int started);

void lm_log_start_update(void);
void lm_log_end_update(void);
void lm_log_start_lo_main(void);
void lm_log_end_lo_main(void);
