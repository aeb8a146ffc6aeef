// The log manager's only road into the interpreter: recovery and the
// activity hooks drive the chart through these calls.
#pragma once

#include <cstdint>

struct Activity;
struct Dataitem;
struct State;

void lm_wfe_gen(Dataitem *event);
void lm_wfe_cm_gen(Dataitem *event);
void lm_wfe_setc(Dataitem *cond, int value);
void lm_wfe_cm_setc(Dataitem *cond, int value);
void lm_wfe_seti(Dataitem *item, int32_t value);
void lm_wfe_cm_seti(Dataitem *item, int32_t value);
void lm_wfe_setd(Dataitem *item, double value);
void lm_wfe_cm_setd(Dataitem *item, double value);
void lm_wfe_sets(Dataitem *item, const char *text);
void lm_wfe_cm_sets(Dataitem *item, const char *text);
void lm_wfe_setbit(void *bit, int value);
void lm_wfe_cm_setbit(void *bit, int value);
void lm_wfe_start(Activity *act);
void lm_wfe_stop(Activity *act);
void lm_wfe_seta(Activity *act, int status);
int lm_wfe_active(Activity *act);
void lm_wfe_notify(int32_t sid, int status);
void lm_wfe_lo_main(void);
int lm_wfe_update(void);
void lm_wfe_panel_recovery(void);
int lm_wfe_get_prev_act_status(Activity *act);
// Status 0 of a restored started activity: its start was not dispatched
// before the crash.
void lm_wfe_set_prev_act_status(Activity *act, int status);
// After the restore's update phase: the starts that had not gone out are
// dispatched by the next update.
void lm_wfe_redispatch(void);
// Before the restore's update phase of a run without a committed step:
// the pending starts of the initial configuration never went out.
void lm_wfe_hold_pending_starts(void);
// Events that a restore generates are held, so that its own update phase
// does not take them: generated after it, they are seen by the first step.
void lm_wfe_release_events(void);
// 1 for an event generated and not yet made current by an update phase.
int lm_wfe_event_pending(Dataitem *event);
// 1 for a state or activity that is active once its pending status is
// current (the initial configuration before the first update phase).
int lm_wfe_state_isin(State *st);
int lm_wfe_act_isin(Activity *act);
// After a snapshot's activities were restored: an active activity (of the
// initial configuration) that the snapshot does not give as started is
// stopped.
void lm_wfe_stop_unrestored(void);
void lm_wfe_scheduler(void);
void lm_wfe_sched_wait_for_event(Dataitem *event);
void lm_wfe_update_panels(void);
void lm_wfe_pr_pause(void);
void lm_wfe_sc_tmo(void *tmo, double delay);
void lm_wfe_sc_action(void *tmo, double delay);

// State restore: position i holds state id i (lm_stcon) and the restored
// activity, -1 unknown, 0 inactive, 1 active (lm_stval).
extern int32_t *lm_stcon;
extern int32_t *lm_stval;
extern char **lm_stname;  // declared for the name lookups; nothing fills it
void lm_wfe_read_h(void);
void lm_init_conf(const char *name);
void lm_wfe_set_conf(void);
int32_t lm_get_con(const char *name);
int32_t lm_get_isin_state(const char *name);
int lm_get_isin_father(int32_t x);
