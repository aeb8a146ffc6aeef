/*
 * Advances a chart by steps, each an update phase followed, unless the chart has terminated, by a
 * step phase. An activity chart is stepped by walking its activity tree and stepping the state
 * charts of its active control activities. siStep marks both phases in the log but opens no
 * transaction, so its callers siExecuteOnce and siExecute call lm_begin first. siNumChanges
 * carries the change count from the phases back to them.
 */
#include "interpreter/driver.h"

#include <cstdio>

#include "chartlib/activity.h"
#include "chartlib/chart.h"
#include "chartlib/error.h"
#include "interpreter/init.h"
#include "interpreter/step.h"
#include "interpreter/trace.h"
#include "interpreter/update.h"
#include "logman/loggers.h"
#include "logman/steplog.h"

int siLoopMode = 0;
int siActiveForms = 0;

// A chart has terminated once its top-level state was exited or its
// top-level activity stopped.
static int terminated(Chart *chart) {
    if (chart->type == CT_STATECHART) {
        State *top = static_cast<SChart *>(chart)->topstate;
        // A chart without a top, or with nothing below it, counts as still running.
        return top && top->son && (top->son->status & SB_EXITED);
    }
    if (chart->type == CT_ACTIVITY_CHART) {
        Activity *top = static_cast<AChart *>(chart)->topact;
        return top && top->son && (top->son->status & SB_EXITED);
    }
    return 0;
}

int siStep(Chart *chart) {
    if (!chart) return 0;
    lm_log_start_update();
    siUpdate(chart);
    lm_log_end_update();
    // The test follows the update phase, where statuses are updated, so an exit found there ends
    // the run before siStepCnt rises or another step phase begins.
    if (terminated(chart)) return 0;
    siStepCnt += 1;
    siStepStartBanner();
    lm_log_start_lo_main();
    if (chart->type == CT_STATECHART)
        siStepSC(static_cast<SChart *>(chart));
    else if (chart->type == CT_ACTIVITY_CHART)
        siStepAC(static_cast<AChart *>(chart));
    lm_log_end_lo_main();
    siStepEndBanner();
    return 1;
}

int siExecuteOnce(Chart *chart) {
    lm_begin();
    // The first step after initialisation is always logged as changing, and
    // keeps the changes that initialisation counted.
    if (siStepCnt <= 1)
        lm_step_has_changes = 1;
    else
        siNumChanges = 0;
    // The 0 for a terminated chart is dropped here: the transaction is committed all the same and
    // the caller sees just the change count.
    siStep(chart);
    lm_commit();
    return siNumChanges;
}

void siStepSC(SChart *s) {
    if (s->topstate && s->topstate->son) siHandleState(s->topstate->son);
}

void siStepAC(AChart *a) {
    if (a->topact && a->topact->son) siHandleActivity(a->topact->son);
}

void siHandleActivity(Activity *act) {
    for (; act; act = act->next) {
        if ((act->status & SB_ACTIVE) && act->type == ACT_CONTROL && act->subchart &&
            act->subchart->type == CT_STATECHART)
            siStepSC(static_cast<SChart *>(act->subchart));
        // Children are visited even when their parent is not active, so an active control activity
        // at any depth is stepped.
        if (act->son) siHandleActivity(act->son);
    }
}

static const char nextcommit[] = "DEBUGGING(siExecute): next is lm_commit();\n";

void siExecute(Chart *chart) {
    do {
        lm_begin();
        if (siStepCnt < 2)
            lm_step_has_changes = 1;
        else
            siNumChanges = 0;
        if (!siStep(chart)) break;
        fputs(nextcommit, stdout);
        lm_commit();
        fputs(nextcommit, stdout);
    } while (siLoopMode || siNumChanges || siActiveForms);
    errprintf("static state, exiting\n");
}
