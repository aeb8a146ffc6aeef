// Record loggers: the interpreter reports every change of a running chart
// here, and marks the two phases of each step.  Also the lookups by
// activity name and the user-data list.
#pragma once

#include <cstdint>

struct Activity;
struct Dataitem;

// A state was entered or exited since the step phase began.
extern int lm_states_have_changes;

void lm_log_state(int32_t sid, int entered);  // sid from lmi_ptr2sid
void lm_log_event(Dataitem *event);
// At commit: events still pending, logged with the committing step.
void lm_log_pending_events(void);
void lm_log_condition(Dataitem *cond, int value);
void lm_log_integer(Dataitem *item, int32_t value);
void lm_log_real(Dataitem *item, double value);
void lm_log_string(Dataitem *item, const char *text);
void lm_log_activity(Activity *act, int started);
// A started activity went out (dispatch); its step now has a change, and
// a restore does not send it again.
void lm_log_dispatch(Activity *act);
void lm_log_user_data(const char *actname, int number, const char *text);
void lm_log_bit(void *bit, int value);
void lm_log_tmostart(void *key, double seconds);
void lm_log_tmostop(void *key);
void lm_log_scastart(void *key, double seconds);
void lm_log_scastop(void *key);

void lm_log_start_update(void);
void lm_log_end_update(void);
void lm_log_start_lo_main(void);
void lm_log_end_lo_main(void);
void lm_log_start_scheduler(void);
void lm_log_end_scheduler(void);
void lm_log_scheduler(int32_t id, int count, int data);
void lm_log_sched_wait_for_event(int32_t id, int count, int data);

// Lookups by name.  An activity name that is not in the table ends the
// process ("ERROR 10008"); a state name gives -1.
int32_t lm_activity_id(const char *name);
int32_t lm_state_id(const char *name);
int lm_wfexit_exists(void);
int32_t lm_udid2id(const char *name, int number);
int lm_activity_recovery(const char *name);
int lm_possibly_executed(const char *name);

// User data: id = activity id + lm_activity_count * number; newest first.
struct UData {
    int32_t id;
    char *text;
    UData *next;
};
extern UData *lm_udata;
void lm_set_user_data_in_list(int32_t id, const char *text);
// The item's text, whole (a buffer that the next call overwrites), or ""
// when there is none.
char *lm_get_user_data_from_list(int32_t id);
