// Engine interface: the communication manager's variable and activity
// tables, the setters for received values and the two chart-wide hooks.
#include <cstdio>
#include <new>

#include "chartlib/activity.h"
#include "chartlib/alloc.h"
#include "chartlib/files.h"
#include "interpreter/engine.h"
#include "interpreter/setters.h"
#include "logman/recovery.h"
#include "logman/startup.h"
#include "runtime/cmrecords.h"
#include "runtime/messages.h"

// weiInitVars fills this list in the order of the chart's data items. cmVars points to the first
// entry, or is null when there is none.
LSList cmVarList;
cmVar *cmVars;
LSList cmActivityList;
cmActivity *cmActivities;

static void initciVar(cmVar *v) { initcmVar(v); }
static void initciActivity(cmActivity *a) { initcmActivity(a); }

// Malloc yields memory with no object in it, so placement new has to construct the cmVar before
// initciVar fills it. The entry is not on any list yet; a failed allocation gives null.
static cmVar *newciVar(void)
{
    void *mem = Malloc("weici", sizeof(cmVar), __LINE__);
    if (!mem)
        return nullptr;
    cmVar *v = new (mem) cmVar;
    initciVar(v);
    return v;
}

static cmActivity *newciActivity(void)
{
    void *mem = Malloc("weici", sizeof(cmActivity), __LINE__);
    if (!mem)
        return nullptr;
    cmActivity *a = new (mem) cmActivity;
    initciActivity(a);
    return a;
}

void weiInitVars(void)
{
    // Prepared before the chart test, so that without a chart the list is still valid and empty.
    LSNewList(&cmVarList);
    cmVars = nullptr;
    if (!cmChart)
        return;
    for (Dataitem *d = cmChart->dataitems; d; d = d->next) {
        cmVar *v = newciVar();
        // A failed allocation drops just this data item; the walk goes on with the next one.
        if (!v)
            continue;
        v->name = internal_strmove2(d->name, "weici");
        v->dataitem = d;
        switch (d->kind) {
        case DK_STRING:
            v->type = CMV_STRING;
            cmSetValueText(&v->lastvalue.s, d->value.s);  // an own copy
            break;
        case DK_INTEGER:
            v->type = CMV_INTEGER;
            v->lastvalue.i = d->value.i;
            break;
        case DK_REAL:
            v->type = CMV_DOUBLE;
            v->lastvalue.d = d->value.d;
            break;
        case DK_CONDITION:
            v->type = CMV_CONDITION;
            v->lastvalue.b = d->value.b;
            break;
        case DK_EVENT: v->type = CMV_EVENT; break;
        default: break;
        }
        LSAddTail(&cmVarList, &v->node);
        if (!cmVars)
            cmVars = v;
    }
}

void weiInitActivities(void)
{
    LSNewList(&cmActivityList);
    cmActivities = nullptr;
    if (cmChart && cmChart->type == CT_ACTIVITY_CHART) {
        AChart *a = static_cast<AChart *>(cmChart);
        if (a->topact)
            weiia(a->topact);
    }
}

// Walks the siblings and, through recursion, their sons, adding a parent before its descendants.
// It appends to cmActivityList, so weiInitActivities must have prepared the list first.
void weiia(Activity *act)
{
    if (!cmChart)
        return;
    for (; act; act = act->next) {
        // Takes leaves other than control activities, plus external activities even if they have
        // sons. A plain activity with a leaf son and a control son thus adds one entry, for the
        // leaf.
        if (act->type != ACT_CONTROL && (!act->son || act->type == ACT_EXTERNAL)) {
            cmActivity *e = newciActivity();
            if (e) {
                e->name = internal_strmove2(act->name, "weici");
                e->activity = act;
                if (act->implementedby)
                    e->rolename = internal_strmove2(act->implementedby, "weici");
                LSAddTail(&cmActivityList, &e->node);
                if (!cmActivities)
                    cmActivities = e;
            }
        }
        if (act->son)
            weiia(act->son);
    }
}

// These setters reach the data item through the link made in weiInitVars. They leave lastvalue as
// it is.
void weiSetCondition(cmVar *var, char value) { siSetCondition(var->dataitem, value); }
void weiSetString(cmVar *var, const char *text) { siSetString(var->dataitem, text); }
void weiSetInteger(cmVar *var, int value) { siSetInteger(var->dataitem, value); }
void weiSetDouble(cmVar *var, double value) { siSetDouble(var->dataitem, value); }
void weiGenerate(cmVar *var) { siGenerate(var->dataitem); }

int weiChangeHook(void *element, int argument)
{
    // Changes written while recovery is under way are not reported to the communication manager.
    if (lm_recmode != 0 || lm_act_recovery == 1)
        return 0;
    Dataitem *item = static_cast<Dataitem *>(element);
    cmVar *var = FindVarByAddress(item);
    if (!var) {
        printf("ERROR 7043 *** [dataitem at %p]", element);
        return 0;
    }
    // The range test relies on the order of the CMV constants. The callback gets the pending
    // value, since the new value is not current yet; an event carries no value, hence the null
    // below.
    if (var->type >= CMV_STRING && var->type <= CMV_CONDITION)
        cmChangeCallback(var, &item->pvalue);
    else if (var->type == CMV_EVENT)
        cmChangeCallback(var, nullptr);
    return 0;
}

int weiStartActivity(void *element, int argument)
{
    Activity *act = static_cast<Activity *>(element);
    // Activities that weiia left out, such as control activities, have no entry under their own
    // name, and their start is passed over silently.
    cmActivity *entry = FindActByName(act->name);
    if (entry)
        cmStartActivityCallback(entry);
    return 0;
}
