/*
 * Carries out entries, exits, starts and stops by setting pending status bits, logging the change
 * and then descending to the sons. States keep their OR parent's activeson up to date, while a
 * control activity leads on into its statechart through siInitStateChart. Hooks come last, so
 * those of inner elements run before those of the outer one. During a restore the descent is
 * skipped, but bits, log entries and hooks are still handled. Where one son of an OR state
 * replaces another, the old one must be exited before the new one is entered.
 */
#include "interpreter/entry.h"

#include <cstdio>
#include <cstring>

#include "chartlib/activity.h"
#include "chartlib/chart.h"
#include "chartlib/error.h"
#include "interpreter/hooks.h"
#include "interpreter/init.h"
#include "interpreter/setters.h"
#include "interpreter/step.h"
#include "interpreter/trace.h"
#include "logman/index.h"
#include "logman/loggers.h"
#include "logman/startup.h"

// While recovery restores states and activities one by one, nothing recurses.
static bool restoring(void) { return lm_recmode == 2 || lm_recmode == 4; }

void siEnterState(State *st) {
    siNumChanges += 1;
    if (siTrace) printf("state %s:%s entered\n", siChartName(st->homechart), siStr(st->name));
    // Only pstatus changes, so conditions evaluated before the next update still see the old
    // status.
    st->pstatus |= SB_ACTIVE | SB_ENTERED;
    lm_log_state(lmi_ptr2sid(st), 1);
    State *parent = st->parent;
    if (!parent) {
        errprintf("\nsiEnterState(%s): parent not found\n", siStr(st->name));
    } else if (parent->type == ST_OR) {
        // An OR state has at most one active son. If one is already recorded it stays, and the
        // entry continues after the message. Under an AND parent nothing is recorded, since all
        // its sons are active together.
        if (!parent->activeson)
            parent->activeson = st;
        else
            errprintf("\nsiEnterState(%s): parent %s already has active son %s\n",
                      siStr(st->name), siStr(parent->name), siStr(parent->activeson->name));
    }
    if (!restoring()) {
        if (st->type == ST_AND) {
            for (State *son = st->son; son; son = son->next) siEnterState(son);
        } else if (st->type == ST_OR) {
            // The default state is entered first, then the action of the default transition runs.
            if (st->defaultson)
                siEnterState(st->defaultson);
            else
                errprintf("\nsiEnterState(%s): no default state\n", siStr(st->name));
            if (!st->defaulttrans)
                errprintf("\nsiEnterState(%s): no default transition\n", siStr(st->name));
            else if (st->defaulttrans->action)
                siDoActions(st->defaulttrans->action);
        }
    }
    if (st->hooks) siDoEnterStateHooks(st, SIH_IMMEDIATE);
}

void siExitState(State *st) {
    siNumChanges += 1;
    if (siTrace) printf("state %s:%s exited\n", siChartName(st->homechart), siStr(st->name));
    // SB_ACTIVE is not removed from pstatus here; the exit is marked by its own bit.
    st->pstatus |= SB_EXITED;
    lm_log_state(lmi_ptr2sid(st), 0);
    State *parent = st->parent;
    if (!parent)
        errprintf("\nsiExitState(%s): parent not found\n", siStr(st->name));
    else if (parent->type == ST_OR)
        parent->activeson = nullptr;
    if (!restoring()) {
        if (st->type == ST_AND) {
            for (State *son = st->son; son; son = son->next) siExitState(son);
        } else if (st->type == ST_OR) {
            if (st->activeson)
                siExitState(st->activeson);
            else
                errprintf("\nsiExitState(%s): no active son for OR state\n", siStr(st->name));
            st->activeson = nullptr;
        }
    }
    if (st->hooks) siDoExitStateHooks(st, SIH_IMMEDIATE);
}

void siStartActivity(Activity *act) {
    // An activity that was active at the last update is left alone: no new bits, no log entry and
    // no hook.
    if (act->status & SB_ACTIVE) return;
    act->pstatus |= SB_ACTIVE | SB_ENTERED;
    lm_log_activity(act, 1);
    // Composite activities without a control activity are left out of the trace, as are control
    // activities with neither sons nor a ctrlact.
    if (siTrace && ((!act->son && act->type != ACT_CONTROL) || act->ctrlact))
        printf("activity %s:%s started\n", siChartName(act->homechart), siStr(act->name));
    if (!restoring()) {
        if (act->son) {
            Activity *ctrl = nullptr;
            for (Activity *son = act->son; son && !ctrl; son = son->next)
                if (son->type == ACT_CONTROL) ctrl = son;
            // With a control son, that son alone is started here. Without one, all sons start
            // together.
            if (ctrl) {
                siStartActivity(ctrl);
            } else {
                for (Activity *son = act->son; son; son = son->next) siStartActivity(son);
            }
        } else if (act->type == ACT_CONTROL) {
            // The subchart is initialised as a whole: its data items are reset and its first state
            // is entered.
            if (act->subchart && act->subchart->type == CT_STATECHART)
                siInitStateChart(static_cast<SChart *>(act->subchart));
            else
                errprintf("\nsiStartActivity(%s): statechart missing for control activity\n",
                          siStr(act->name));
        }
    }
    // This stands outside the restore test, so the condition is also set when the activity is
    // started during recovery.
    if (act->homechart && act->name && strcmp(act->name, "WF_INIT_ACT") == 0)
        siSetConditionByName(act->homechart, "WF_INIT_S_DONE", 1);
    if (act->homechart && act->homechart->hooks)
        siDoStartActivityGeneralHook(act, SIH_IMMEDIATE);
}

void siStopActivity(Activity *act) {
    siNumChanges += 1;
    if (siTrace && act->type != ACT_CONTROL)
        printf("activity %s:%s stopped\n", siChartName(act->homechart), siStr(act->name));
    act->pstatus |= SB_EXITED;
    lm_log_activity(act, 0);
    if (!restoring()) {
        for (Activity *son = act->son; son; son = son->next)
            if (son->status & SB_ACTIVE) siStopActivity(son);
    }
    if (act->homechart && act->homechart->hooks)
        siDoStopActivityGeneralHook(act, SIH_IMMEDIATE);
}
