/*
 * Makes current what a step left pending: first the status bits of a chart's states or activities,
 * then its data item values. A control activity leads on to its subchart, so updating an activity
 * chart also updates the charts below it. Entering and exiting reactions run during the state
 * walk, and the data item pass comes after it, so values they write to the same chart's items
 * become current in the same update.
 */
#include "interpreter/update.h"

#include <cstring>

#include "chartlib/activity.h"
#include "chartlib/alloc.h"
#include "chartlib/chart.h"
#include "chartlib/error.h"
#include "chartlib/item.h"
#include "interpreter/dispatch.h"
#include "interpreter/hooks.h"
#include "interpreter/step.h"
#include "interpreter/trace.h"

// An active element with nothing pending gives SB_ACTIVE alone, which is how the entered, exited
// and changed bits of the last update disappear. Pending SB_EXITED on it gives SB_EXITED and
// SB_CHANGED without SB_ACTIVE. With both bits pending, as when a state is left and entered again,
// all four bits are set.
int siNewStatus(int status, int pending) {
    int n = 0;
    if (!(pending & SB_EXITED)) n |= status & SB_ACTIVE;  // stays active unless left
    if (pending & SB_ENTERED) n |= SB_ACTIVE;
    n |= pending & (SB_ENTERED | SB_EXITED);
    if (n & (SB_ENTERED | SB_EXITED)) n |= SB_CHANGED;
    return n;
}

void siUpdate(Chart *chart) {
    if (!chart) return;
    switch (chart->type) {
    case CT_STATECHART:
        siUpdateStates(static_cast<SChart *>(chart));
        break;
    case CT_ACTIVITY_CHART:
        siUpdateActivities(static_cast<AChart *>(chart));
        break;
    default:
        break;
    }
    siUpdateDataItems(chart);
}

void siUpdateStates(SChart *s) {
    if (!s->topstate) {
        errprintf("\nsiUpdateStates(%s): stateroot is NULL\n", siChartName(s));
        return;
    }
    if (!s->topstate->son) {
        errprintf("\nsiUpdateStates(%s): top-level state not found\n", siChartName(s));
        return;
    }
    siUpdateState(s->topstate->son);
}

// Pre-order over the whole tree, active or not: each state, its son's
// subtree, then its next sibling.
void siUpdateState(State *st) {
    for (; st; st = st->next) {
        int n = siNewStatus(st->status, st->pstatus);
        if (st->hooks) {
            // Deferred hooks still see the old status.
            if (n & SB_ENTERED) siDoEnterStateHooks(st, SIH_DEFERRED);
            if (n & SB_EXITED) siDoExitStateHooks(st, SIH_DEFERRED);
        }
        st->status = n;
        // Cleared before the reactions run, so that pending bits set by their actions are kept for
        // the next update.
        st->pstatus = 0;
        if ((st->status & SB_ENTERED) && st->statreacts) siHandleEnteringReactions(st);
        if ((st->status & SB_EXITED) && st->statreacts) siHandleExitingReactions(st);
        // The sons of an inactive state are visited too, because they may still carry bits from
        // the last update that only a visit clears.
        if (st->son) siUpdateState(st->son);
    }
}

// The event must itself be the entering or exiting item; one that sits inside a larger event
// expression does not match.
static void statereactions(State *st, int subtype) {
    for (StaticReaction *sr = st->statreacts; sr; sr = sr->next) {
        Item *ev = sr->event;
        if (ev && ev->type == IT_BASIC && ev->subtype == subtype && sr->action)
            siDoActions(sr->action);
    }
}

void siHandleEnteringReactions(State *st) { statereactions(st, IST_ENTERING); }

void siHandleExitingReactions(State *st) { statereactions(st, IST_EXITING); }

void siUpdateActivities(AChart *a) {
    if (!a->topact) {
        errprintf("\nsiUpdateActivities(%s): activityroot is NULL\n", siChartName(a));
        return;
    }
    if (!a->topact->son) {
        errprintf("\nsiUpdateActivities(%s): top-level activity not found\n", siChartName(a));
        return;
    }
    siUpdateActivity(a->topact->son);
}

void siUpdateActivity(Activity *act) {
    for (; act; act = act->next) {
        act->status = siNewStatus(act->status, act->pstatus);
        act->pstatus = 0;
        // SB_EXITED is part of the test so that the subchart of an activity that was just stopped
        // gets one more update, in which its own pending exits become current.
        if ((act->status & (SB_ACTIVE | SB_ENTERED | SB_EXITED)) && act->type == ACT_CONTROL &&
            act->subchart)
            siUpdate(act->subchart);
        // The exit activity ends the walk: its son and later siblings wait.
        if (siDispatchActivity(act)) return;
        // A walk that ends early among the sons ends at that level only; this loop goes on with
        // the next sibling.
        if (act->son) siUpdateActivity(act->son);
    }
}

void siUpdateDataItems(Chart *chart) {
    for (Dataitem *d = chart->dataitems; d; d = d->next) siUpdateDataItem(d);
}

void siUpdateDataItem(Dataitem *d) {
    // Drops DC_WRITTEN and the flags of the last update. An item written with the value it already
    // had therefore ends with 0 and runs no deferred hook.
    d->changed = 0;
    switch (d->kind) {
    case DK_CONDITION:
        if (d->pvalue.b != d->value.b) {
            d->value.b = d->pvalue.b;
            // A condition going from 0 to 1 gets DC_CHANGED and DC_BECAME_TRUE; from 1 to 0 it
            // gets DC_CHANGED and DC_BECAME_FALSE.
            d->changed = DC_CHANGED | (d->value.b == 1 ? DC_BECAME_TRUE : DC_BECAME_FALSE);
        }
        break;
    case DK_EVENT:
        // Present for exactly the step after the one that generated it.
        if (d->pvalue.b) {
            d->value.b = 1;
            d->changed = DC_CHANGED;
            d->pvalue.b = 0;
        } else {
            // The end of an event sets no flag, so deferred hooks run when it appears and not when
            // it goes.
            d->value.b = 0;
        }
        break;
    case DK_INTEGER:
        // pvalue keeps its number after the copy, so an item that nobody writes compares equal in
        // the next update.
        if (d->pvalue.i != d->value.i) {
            d->value.i = d->pvalue.i;
            d->changed = DC_CHANGED;
        }
        break;
    case DK_REAL:
        if (d->pvalue.d != d->value.d) {
            d->value.d = d->pvalue.d;
            d->changed = DC_CHANGED;
        }
        break;
    case DK_STRING:
        // A null pending text means that nothing was written since the last update.
        if (d->pvalue.s) {
            if (!d->value.s) {
                d->value.s = d->pvalue.s;
                d->changed = DC_CHANGED;
            } else if (strcmp(d->value.s, d->pvalue.s) != 0) {
                FreeOwned("interpret", &d->value.s, __LINE__);
                d->value.s = d->pvalue.s;
                d->changed = DC_CHANGED;
            } else {
                FreeOwned("interpret", &d->pvalue.s, __LINE__);  // the same text again
            }
            // The pointer has moved to value or its text has been freed. Left in place, it would
            // make the next siSetString free a text that value still uses.
            d->pvalue.s = nullptr;
        }
        break;
    case DK_INFOFLOW:
        break;
    default:
        errprintf("\nsiUpdateDataItem(%s): unknown type %d\n", siStr(d->name), d->kind);
        break;
    }
    // Runs after the copy, so these hooks find the new value current, while the deferred state
    // hooks above still see the old status.
    if (d->hooks && (d->changed & DC_CHANGED)) siDoDataItemHooks(d, SIH_DEFERRED);
}
