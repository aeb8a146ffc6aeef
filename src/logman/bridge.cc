// Interpreter bridge: recovery and the activity hooks reach the chart only
// through these forwarders.  Timeouts, bits, panels and schedulers have no
// counterpart in this interpreter and do nothing.
#include "logman/bridge.h"

#include <algorithm>
#include <vector>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "chartlib/activity.h"
#include "chartlib/alloc.h"
#include "interpreter/driver.h"
#include "interpreter/entry.h"
#include "interpreter/setters.h"
#include "interpreter/update.h"
#include "logman/index.h"
#include "logman/recovery.h"
#include "logman/restore.h"
#include "logman/startup.h"
#include "logman/textutil.h"

// Passes the log manager's calls on to the interpreter's si functions and keeps what a restore
// must carry across its own update phase. Three lists do this: held events, activities a snapshot
// started, and starts that were not dispatched. A restore fills them while it reads its records;
// lm_wfe_stop_unrestored runs before the update phase, lm_wfe_redispatch and lm_wfe_release_events
// after it, and each empties its list. State activity takes another path, through lm_stval, which
// lm_wfe_set_conf applies to the chart.
int32_t *lm_stcon = nullptr;
int32_t *lm_stval = nullptr;
char **lm_stname = nullptr;

static const char LM_SI_TAG[] = "lm_si";

static bool restoring(void) { return lm_recmode == LM_SNAPSHOT_LOG || lm_recmode == LM_TOTAL_SEQUENTIAL_LOG; }

static std::vector<Dataitem *> lm_held_events;

// Holds the event only in the two restore modes; lm_wfe_cm_gen, which the activity hooks use,
// generates at once in any mode.
void lm_wfe_gen(Dataitem *event) {
    if (restoring()) lm_held_events.push_back(event);
    else siGenerate(event);
}

void lm_wfe_release_events(void) {
    // Calls siGenerate directly: lm_wfe_gen could still be in a restore mode and would append to
    // the list while this loop walks it.
    for (Dataitem *event : lm_held_events) siGenerate(event);
    lm_held_events.clear();
}

int lm_wfe_event_pending(Dataitem *event) { return event && event->pvalue.b ? 1 : 0; }
// Combines the current and the pending status, so a state entered but not yet updated already
// counts; a null pointer gives 0.
int lm_wfe_state_isin(State *st) { return st && (siNewStatus(st->status, st->pstatus) & SB_ACTIVE) ? 1 : 0; }
int lm_wfe_act_isin(Activity *act) { return act && (siNewStatus(act->status, act->pstatus) & SB_ACTIVE) ? 1 : 0; }
void lm_wfe_cm_gen(Dataitem *event) { siGenerate(event); }
void lm_wfe_setc(Dataitem *cond, int value) { siSetCondition(cond, static_cast<char>(value)); }
void lm_wfe_cm_setc(Dataitem *cond, int value) { siSetCondition(cond, static_cast<char>(value)); }
void lm_wfe_seti(Dataitem *item, int32_t value) { siSetInteger(item, value); }
void lm_wfe_cm_seti(Dataitem *item, int32_t value) { siSetInteger(item, value); }
void lm_wfe_setd(Dataitem *item, double value) { siSetDouble(item, value); }
void lm_wfe_cm_setd(Dataitem *item, double value) { siSetDouble(item, value); }
void lm_wfe_sets(Dataitem *item, const char *text) { siSetString(item, text); }
void lm_wfe_cm_sets(Dataitem *item, const char *text) { siSetString(item, text); }
void lm_wfe_setbit(void *, int) {}
void lm_wfe_cm_setbit(void *, int) {}
// Activities that a snapshot restore gave as started.
static std::vector<Activity *> lm_restored_starts;

void lm_wfe_start(Activity *act) {
    // Only a snapshot restore records its starts. With an empty list lm_wfe_stop_unrestored would
    // stop each active activity of the table, so it belongs to that mode alone.
    if (lm_recmode == LM_SNAPSHOT_LOG) lm_restored_starts.push_back(act);
    siStartActivity(act);
}

void lm_wfe_stop_unrestored(void) {
    for (int32_t i = 0; i < lm_activity_count; i++) {
        Activity *act = lm_activity_table[i].record;
        // Also skips entries without a record, for which the test returns 0.
        if (!lm_wfe_act_isin(act)) continue;
        if (std::find(lm_restored_starts.begin(), lm_restored_starts.end(), act) == lm_restored_starts.end())
            siStopActivity(act);
    }
    lm_restored_starts.clear();
}
void lm_wfe_stop(Activity *act) { siStopActivity(act); }

void lm_wfe_seta(Activity *act, int status) {
    // Any status other than 1 stops the activity.
    if (status == 1) siStartActivity(act);
    else siStopActivity(act);
}

// Looks at the current status alone, unlike lm_wfe_act_isin, and needs a non-null activity.
int lm_wfe_active(Activity *act) { return act->status != 0 ? 1 : 0; }

void lm_wfe_notify(int32_t sid, int status) {
    if (status == 1) siEnterState(lmi_sid2ptr(sid));
    else siExitState(lmi_sid2ptr(sid));
}

// The top chart of an engine is an activity chart; a bare statechart gets
// its own step rather than a wrong cast.
void lm_wfe_lo_main(void) {
    Chart *top = lmi_chart_ptr[0];
    // The type is tested first because static_cast does not check it; a chart of another type
    // takes no step.
    if (top->type == CT_ACTIVITY_CHART) siStepAC(static_cast<AChart *>(top));
    else if (top->type == CT_STATECHART) siStepSC(static_cast<SChart *>(top));
}

int lm_wfe_update(void) {
    siUpdate(lmi_chart_ptr[0]);
    return 1;
}

void lm_wfe_panel_recovery(void) { lm_act_recovery = 0; }
// The status an activity had before the open step: 0 for one whose start
// is still to be dispatched by the next update phase (also one that a
// restore marked again for it).
int lm_wfe_get_prev_act_status(Activity *act) {
    // Example: an active activity with SB_ENTERED still in pstatus gives 0, and 1 once that bit is
    // gone. An inactive or null one gives 0 too.
    return act && (act->status & SB_ACTIVE) && !(act->pstatus & SB_ENTERED) ? 1 : 0;
}

// Restored activities whose start had not gone out when their step
// committed; they are dispatched by the first update after the recovery.
static std::vector<Activity *> lm_undispatched;

void lm_wfe_set_prev_act_status(Activity *act, int status) {
    // A nonzero status means the start went out, so nothing is kept. An activity listed twice does
    // no harm, as lm_wfe_redispatch only sets a bit.
    if (act && status == 0) lm_undispatched.push_back(act);
}

void lm_wfe_hold_pending_starts(void) {
    for (int32_t i = 0; i < lm_activity_count; i++) {
        Activity *act = lm_activity_table[i].record;
        // Has to look before the update phase, while the pending bit still marks these starts.
        // Activities with sons and control activities are listed too and sorted out in
        // lm_wfe_redispatch.
        if (act && (act->pstatus & SB_ENTERED)) lm_undispatched.push_back(act);
    }
}

void lm_wfe_redispatch(void) {
    // The conditions are tested here and not when the activity was listed, because it may have
    // been stopped since. Setting SB_ENTERED again makes the start look pending to the next
    // update.
    for (Activity *act : lm_undispatched)
        if ((act->status & SB_ACTIVE) && !act->son && act->type != ACT_CONTROL) act->pstatus |= SB_ENTERED;
    lm_undispatched.clear();
}
void lm_wfe_scheduler(void) {}
void lm_wfe_sched_wait_for_event(Dataitem *) {}
void lm_wfe_update_panels(void) {}
void lm_wfe_pr_pause(void) {}
void lm_wfe_sc_tmo(void *, double) {}
void lm_wfe_sc_action(void *, double) {}

void lm_wfe_read_h(void) {
    // At least one element, so that a chart without states does not ask for zero bytes and take a
    // null result for a failure.
    int32_t n = lm_state_count > 0 ? lm_state_count : 1;
    lm_stcon = static_cast<int32_t *>(Malloc(LM_SI_TAG, sizeof(int32_t) * n, __LINE__));
    lm_stval = static_cast<int32_t *>(Malloc(LM_SI_TAG, sizeof(int32_t) * n, __LINE__));
    if (!lm_stcon || !lm_stval) {
        std::printf("ERROR 10018 *** read_h:lm_read_h \n");
        lm_exit_process();
    }
    for (int32_t i = 0; i < lm_state_count; ++i) {
        lm_stcon[i] = i;
        lm_stval[i] = -1;
    }
}

void lm_init_conf(const char *) {
    lm_trace("lm_init_conf", "lm_init_conf\n");
    lm_trace("lm_init_conf", "read_h ...\n");
    // Comes before the readers, so that the arrays exist and hold -1 when states are delivered.
    lm_wfe_read_h();
    lm_trace("lm_init_conf", "read_h vorbei\n");
    // Mode and destination are joined into one key, so each case stands for a pair. A pair without
    // a case reads no states here, and lm_stval stays at -1.
    int key = lm_recmode | lm_destination;
    lm_trace("lm_init_conf", "(lm_recmode | lm_destination) = %d\n", key);
    switch (key) {
    case LM_SNAPSHOT_LOG | LM_FILE:
        lm_trace("lm_init_conf", "LM_SNAPSHOT_LOG | LM_FILE\n");
        file_lm_read_states();
        break;
    case LM_SNAPSHOT_LOG | LM_DATABASE:
        lm_trace("lm_init_conf", "LM_SNAPSHOT_LOG | LM_DATABASE\n");
        dbs_lm_read_states_Con();
        break;
    case LM_TOTAL_SEQUENTIAL_LOG | LM_DATABASE:
        lm_trace("lm_init_conf", "LM_TOTAL_SEQUENTIAL_LOG | LM_DATABASE\n");
        dbs_lm_read_states_con();
        break;
    default:
        break;
    }
    lm_trace("lm_init_conf", "OK\n");
}

void lm_wfe_set_conf(void) {
    lm_init_conf("");
    for (int32_t i = 0; i < lm_state_count; ++i) {
        // A 0 in lm_stval does not exit the state by itself; lm_state_restored_inactive decides
        // that. States that meet neither test keep their initial configuration.
        if (lm_stval[i] == 1) siEnterState(lmi_sid2ptr(i));
        else if (lm_state_restored_inactive(i)) siExitState(lmi_sid2ptr(i));
    }
}

int32_t lm_get_con(const char *name) {
    // While lm_stname is null each lookup gives -1, which lm_get_isin_state turns into 0.
    if (!lm_stname || !lm_stcon || !name) return -1;
    for (int32_t i = 0; i < lm_state_count; ++i)
        if (lm_stname[i] && std::strcmp(lm_stname[i], name) == 0) return lm_stcon[i];
    return -1;
}

int32_t lm_get_isin_state(const char *name) {
    lm_trace("lm_get_isin_state", "lm_get_isin_state (%s)\n", name ? name : "");
    int32_t con = lm_get_con(name);
    // An unknown name and a state with no restored value both read as inactive.
    if (con < 0 || !lm_stval || lm_stval[con] == -1) return 0;
    return lm_stval[con];
}

int lm_get_isin_father(int32_t x) { return x > 0 ? 1 : 0; }
