/*
 * Brings a chart into its starting state. siInit chooses by chart type, resets the data items,
 * enters the first state or starts the first activity, and then applies the init file if there is
 * one. It works hand in hand with the entry functions: starting a control activity calls
 * siInitStateChart again for its subchart. The counters and the trace switch defined here are
 * global and are also used by other parts of the interpreter.
 */
#include "interpreter/init.h"

#include <cstdio>
#include <cstring>

#include "chartlib/activity.h"
#include "chartlib/alloc.h"
#include "chartlib/bind.h"
#include "chartlib/chart.h"
#include "chartlib/error.h"
#include "interpreter/entry.h"
#include "interpreter/initfile.h"
#include "interpreter/trace.h"

int siTrace = 0;
int siStepCnt = 0;
int siNumChanges = 0;
int siActivityMode = 4;
siActivityCode *siActivityCodes = nullptr;

// Sets each field by hand because newsiActivityCode gets its memory from Malloc without a
// constructor; a new field must be added here too.
void initsiActivityCode(siActivityCode *code) {
    code->next = nullptr;
    code->name = nullptr;
    code->kind = 0;
    code->start = nullptr;
    code->stop = nullptr;
    code->spare0 = 0;
    code->spare1 = -1;
}

siActivityCode *newsiActivityCode(void) {
    auto *code = static_cast<siActivityCode *>(
        Malloc("interpret", sizeof(siActivityCode), __LINE__));
    if (!code) {
        errprintf("\nnewsiActivityCode(): out of memory\n");
        return nullptr;
    }
    initsiActivityCode(code);
    return code;
}

// A linear search in which the first entry with the same name wins. It writes a line to stderr for
// each entry it looks at. Null means that no code is registered; entries or activities without a
// name never match.
siActivityCode *siGetActivityCode(Activity *act) {
    for (siActivityCode *code = siActivityCodes; code; code = code->next) {
        fprintf(stderr, "Activity: %s    Siac: %s\n", siStr(act->name),
                siStr(code->name));
        if (code->name && act->name && strcmp(code->name, act->name) == 0) return code;
    }
    return nullptr;
}

// Without a chart the step counter and both banners are still handled.
void siInit(Chart *chart) {
    siStepCnt = 1;
    siStepStartBanner();
    if (chart) {
        switch (chart->type) {
        case CT_STATECHART:
#ifdef WF_HAVE_BIND
            beMatchItems(chart);
#endif
            siInitStateChart(static_cast<SChart *>(chart));
            break;
        case CT_ACTIVITY_CHART:
            siInitActivityChart(static_cast<AChart *>(chart));
            break;
        default:
            break;
        }
        // Must follow the chart's initialisation, which would reset any data item values set
        // earlier.
        if (siInitFile) siHandleInitFile(chart);
    }
    siStepEndBanner();
}

void siInitStateChart(SChart *s) {
    // Data items come first: entering states can run actions, and a later reset would wipe out
    // their results.
    if (s->dataitems) siInitDataItems(s);
    siInitStates(s);
}

void siInitActivityChart(AChart *a) {
    if (a->dataitems) siInitDataItems(a);
    siInitActivities(a);
}

void siInitDataItems(Chart *chart) {
    for (Dataitem *d = chart->dataitems; d; d = d->next) siInitDataItem(d);
}

// Current and pending value are reset together, so no old pending value is left behind. Strings
// become null, which comparisons treat as unset.
void siInitDataItem(Dataitem *d) {
    switch (d->kind) {
    case DK_CONDITION:
    case DK_EVENT:
        d->value.b = 0;
        d->pvalue.b = 0;
        break;
    case DK_INTEGER:
        d->value.i = 0;
        d->pvalue.i = 0;
        break;
    case DK_REAL:
        d->value.d = 0.0;
        d->pvalue.d = 0.0;
        break;
    case DK_STRING:
        d->value.s = nullptr;
        d->pvalue.s = nullptr;
        break;
    case DK_INFOFLOW:
        break;
    default:
        errprintf("\nsiInitDataItem(%s): unknown type %d\n", siStr(d->name), d->kind);
        break;
    }
}

void siInitStates(SChart *s) {
    if (!s->topstate) {
        errprintf("\nsiInitStates(%s): stateroot is NULL\n", siChartName(s));
        return;
    }
    if (!s->topstate->son) {
        errprintf("\nsiInitStates(%s): top-level state not found\n", siChartName(s));
        return;
    }
    // The top state is just the container. Its first son is entered, and siEnterState then finds
    // the container as the parent.
    siEnterState(s->topstate->son);
}

void siInitActivities(AChart *a) {
    if (!a->topact) {
        errprintf("\nsiInitActivities(%s): activityroot is NULL\n", siChartName(a));
        return;
    }
    if (!a->topact->son) {
        errprintf("\nsiInitActivities(%s): top-level activity not found\n",
                  siChartName(a));
        return;
    }
    siInitActivity(a->topact->son, 1);
}

void siInitActivity(Activity *act, int level) {
    // Level 1 is the first top-level activity, and siStartActivity starts its sons itself.
    // Siblings also get level + 1: with A on top, its son B and its sibling C both have level 2
    // and merely receive their code here.
    if (level == 1) siStartActivity(act);
    act->actcode = siGetActivityCode(act);
    if (act->son) siInitActivity(act->son, level + 1);
    if (act->next) siInitActivity(act->next, level + 1);
}
