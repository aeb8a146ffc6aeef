// Activity hooks: code running inside an activity generates events and sets
// data items through these, guarded so that a restarted activity does not
// repeat what the log restored.  Also the termination test.
#pragma once

#include <cstdint>

struct Dataitem;

void lm_gen(Dataitem *event, const char *actname);
void lm_setc(Dataitem *cond, int value, const char *actname);
void lm_setbit(void *bit, int value, const char *actname);
void lm_setd(Dataitem *item, double value, const char *actname);
void lm_seti(Dataitem *item, int32_t value, const char *actname);
void lm_sets(Dataitem *item, const char *text, const char *actname);
void lm_scheduler(const char *actname);
void lm_sched_wait_for_event(Dataitem *event, const char *actname);
int lm_get_sched_count(const char *actname);
int lm_set_sched_count(const char *actname, int n);
char *lm_get_user_data(const char *actname, int number);
int lm_get_data(const char *actname);
void lm_set_data(const char *actname, int data);

int lm_terminated(void);
int32_t lm_top_level_activity0(void);
int32_t lm_top_level_activity1(void);
