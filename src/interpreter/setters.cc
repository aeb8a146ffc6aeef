/*
 * Writes new values into the pending half of data items and reports each write. A setter counts
 * the call, checks the kind, stores into pvalue, then runs the item's immediate hooks, the trace
 * line and the log, and last the chart-wide hook. The current value stays as it is until the
 * update phase copies pvalue over, so code that reads value in the same step still sees the old
 * one.
 */
#include "interpreter/setters.h"

#include <cstdio>

#include "chartlib/activity.h"
#include "chartlib/chart.h"
#include "chartlib/error.h"
#include "chartlib/alloc.h"
#include "chartlib/files.h"
#include "chartlib/search.h"
#include "interpreter/hooks.h"
#include "interpreter/init.h"
#include "interpreter/trace.h"
#include "logman/loggers.h"

// Steps every setter shares: count, check the kind (the message when it
// does not match), and, after the kind-specific part, the chart-wide hooks.
static bool begin(Dataitem *item, int kind, const char *wrongkind) {
    // Counted before the kind check and without comparing values: setting an integer from 5 to 5
    // adds 1, and so does a call on an item of the wrong kind.
    siNumChanges += 1;
    if (item->kind == kind) return true;
    errprintf(wrongkind, siStr(item->name));
    return false;
}

// Call this after pvalue is stored, so that the immediate hooks run with the new value in place.
// The flag lasts until siUpdateDataItem resets changed.
static void written(Dataitem *item) {
    item->changed |= DC_WRITTEN;
    if (item->hooks) siDoDataItemHooks(item, SIH_IMMEDIATE);
}

// The setters call this outside the kind check, so the chart-wide hook also runs after a call that
// was refused.
static void finish(Dataitem *item) {
    if (item->homechart && item->homechart->hooks) siDoDataItemGeneralHook(item, SIH_IMMEDIATE);
}

static const char *truth(char value) { return value == 1 ? "true" : "false"; }

void siSetCondition(Dataitem *item, char value) {
    if (begin(item, DK_CONDITION, "\nsiSetCondition(%s): not a condition\n")) {
        item->pvalue.b = value;
        written(item);
        if (siTrace)
            printf("condition %s:%s changed value to %s\n", siChartName(item->homechart),
                   siStr(item->name), truth(value));
        lm_log_condition(item, value);
    }
    finish(item);
}

void siGenerate(Dataitem *item) {
    if (begin(item, DK_EVENT, "\nsiGenerate(%s): not an event\n")) {
        // Events share the boolean slot with conditions. The next update moves the 1 to value and
        // clears it here, so generating an event twice before that update gives one occurrence.
        item->pvalue.b = 1;
        written(item);
        if (siTrace)
            printf("event %s:%s generated\n", siChartName(item->homechart), siStr(item->name));
        lm_log_event(item);
    }
    finish(item);
}

void siSetInteger(Dataitem *item, int32_t value) {
    if (begin(item, DK_INTEGER, "\nsiSetInteger(%s): not an integer\n")) {
        item->pvalue.i = value;
        written(item);
        if (siTrace)
            printf("data item %s:%s changed value to %d\n", siChartName(item->homechart),
                   siStr(item->name), value);
        lm_log_integer(item, value);
    }
    finish(item);
}

void siSetDouble(Dataitem *item, double value) {
    if (begin(item, DK_REAL, "\nsiSetDouble(%s): not a double\n")) {
        item->pvalue.d = value;
        written(item);
        if (siTrace)
            printf("data item %s:%s changed value to %f\n", siChartName(item->homechart),
                   siStr(item->name), value);
        lm_log_real(item, value);
    }
    finish(item);
}

void siSetString(Dataitem *item, const char *text) {
    if (!text) {
        siNumChanges += 1;  // nothing to write; the change still counts
        return;
    }
    if (begin(item, DK_STRING, "\nsiSetString(%s): not a string\n")) {
        // The text that this write replaces belongs to the item alone.
        if (item->pvalue.s) FreeOwned("interpret", &item->pvalue.s, __LINE__);
        // The item needs a text of its own: assign in the step phase frees the one it passed right
        // after this call.
        item->pvalue.s = internal_strmove2(text, "interpret");
        written(item);
        if (siTrace)
            printf("data item %s:%s changed value to '%s'\n", siChartName(item->homechart),
                   siStr(item->name), siStr(item->pvalue.s));
        lm_log_string(item, text);
    }
    finish(item);
}

void siSetConditionByName(Chart *chart, const char *name, char value) {
    Dataitem *item = search_dataitem(chart, name);
    if (item)
        siSetCondition(item, value);
    else
        errprintf("\nsiSetConditionByName(%s): event not found\n", siStr(name));
}

void siGenerateByName(Chart *chart, const char *name) {
    Dataitem *item = search_dataitem(chart, name);
    if (item)
        siGenerate(item);
    else
        errprintf("\nsiGenerateByName(%s): event not found\n", siStr(name));
}

// A result of 0 can mean a false condition, an unknown name or an item of another kind; only the
// message tells them apart.
char siGetConditionByName(Chart *chart, const char *name) {
    Dataitem *item = search_dataitem(chart, name);
    if (item) return siGetCondition(item);
    errprintf("\nsiGetConditionByName(%s): event not found\n", siStr(name));
    return 0;
}

// Reads the current value, so a siSetCondition made earlier in the same step does not show yet.
// The line is printed whether or not siTrace is set.
char siGetCondition(Dataitem *item) {
    if (item->kind != DK_CONDITION) {
        errprintf("\nsiGetCondition(%s): not a condition\n", siStr(item->name));
        return 0;
    }
    printf("condition %s:%s value is %s\n", siChartName(item->homechart), siStr(item->name),
           truth(item->value.b));
    return item->value.b;
}
