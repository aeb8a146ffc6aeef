/*
 * Registers callbacks and calls them when something happens to an element. siSetHook builds a
 * hook, finds its element by name and lets siAddHook put it on the list of that element or of the
 * chart. The siDo functions pick a list and a type bit, and callhooks() runs the matching entries.
 * The link is part of the hook itself, so a hook can be on one list only. Lists are not locked, so
 * registering and calling must not overlap between threads.
 */
#include "interpreter/hooks.h"

#include "chartlib/activity.h"
#include "chartlib/alloc.h"
#include "chartlib/chart.h"
#include "chartlib/error.h"
#include "chartlib/search.h"
#include "interpreter/trace.h"

void initsiHook(siHook *hook) {
    hook->next = nullptr;
    hook->function = nullptr;
    hook->argument = 0;
    hook->mode = 0;
    hook->type = 0;
}

// Returns a hook that is on no list and has no function yet; siAddHook refuses it until a function
// is set.
siHook *newsiHook(void) {
    auto *hook = static_cast<siHook *>(Malloc("interpret", sizeof(siHook), __LINE__));
    if (!hook) {
        errprintf("\nnewsiHook(): out of memory\n");
        return nullptr;
    }
    initsiHook(hook);
    return hook;
}

// Releases a hook that was not registered and passes the failure's code on.
static int refuse(siHook *hook, int code) {
    // Free gets the address of this function's own copy of the pointer, so the caller must not use
    // its copy afterwards.
    Free("interpret", &hook, __LINE__);
    return code;
}

// Each failure has its own code, from 1 for lack of memory to 12 for an unknown type. The tests
// run in order and the first failure decides the code.
int siSetHook(Chart *chart, int mode, int type, const char *name, siHookFunc function,
              int32_t argument) {
    siHook *hook = newsiHook();
    if (!hook) return 1;
    hook->mode = mode;
    hook->type = type;
    if (!chart) {
        errprintf("\nsiSetHook(): can't set hook without a chart\n");
        return refuse(hook, 4);
    }
    if (!function) {
        errprintf("\nsiSetHook(): no hook function\n");
        return refuse(hook, 8);
    }
    hook->function = function;
    hook->argument = argument;
    // Mode 10, SIH_CHART with SIH_IMMEDIATE, gives 10 & 12 = 8 and ends here. The name is not used
    // and the type is not checked, so a chart-wide hook may combine type bits: 48 serves both the
    // start and the stop of activities.
    if ((mode & 12) == SIH_CHART) {
        siAddHook(hook, chart);
        return 3;
    }
    if (!name) {
        errprintf("\nsiSetHook(): item name required for item hook\n");
        return refuse(hook, 6);
    }
    void *element = nullptr;
    // An item hook needs exactly one type. A combination such as 6, enter plus exit, matches no
    // case and is refused as unknown.
    switch (type) {
    case SIH_ENTER_STATE:
    case SIH_EXIT_STATE:
        if (chart->type != CT_STATECHART) {
            errprintf("\nsiSetHook(): chart %s has wrong type for hook %d\n", siChartName(chart),
                      type);
            return refuse(hook, 5);
        }
        // The cast to SChart is valid only because the chart's type was tested just above.
        element = search_state(static_cast<SChart *>(chart), name);
        if (!element) {
            errprintf("\nsiSetHook(): state %s not found in chart %s\n", name, siChartName(chart));
            return refuse(hook, 7);
        }
        break;
    case SIH_START_ACTIVITY:
    case SIH_STOP_ACTIVITY:
        if (chart->type != CT_ACTIVITY_CHART) {
            errprintf("\nsiSetHook(): chart %s has wrong type for hook %d\n", siChartName(chart),
                      type);
            return refuse(hook, 9);
        }
        element = search_activity(static_cast<AChart *>(chart), name);
        if (!element) {
            errprintf("\nsiSetHook(): activity %s not found in chart %s\n", name,
                      siChartName(chart));
            return refuse(hook, 10);
        }
        break;
    case SIH_DATAITEM:
        element = search_dataitem(chart, name);
        if (!element) {
            errprintf("\nsiSetHook(): dataitem %s not found in chart %s\n", name,
                      siChartName(chart));
            return refuse(hook, 11);
        }
        break;
    default:
        errprintf("\nsiSetHook(): unknown hook type %d\n", type);
        return refuse(hook, 12);
    }
    siAddHook(hook, element);
    return 0;
}

// Takes the list head by reference and puts the hook in front, so the hook added last is called
// first.
static void push(siHook *&list, siHook *hook) {
    hook->next = list;
    list = hook;
}

// Can be called directly, so it checks its arguments itself. A refused hook is neither linked nor
// freed; an accepted one belongs to the list and must stay allocated. The hook's type decides what
// element is cast to, so the two must agree.
void siAddHook(siHook *hook, void *element) {
    if (!hook) {
        errprintf("\nsiAddHook(): missing hook\n");
        return;
    }
    if (!hook->function) {
        errprintf("\nsiAddHook(): missing hook function\n");
        return;
    }
    if (!element) {
        errprintf("\nsiAddHook(): missing hook item\n");
        return;
    }
    switch (hook->mode & 12) {
    case SIH_ITEM:
        switch (hook->type) {
        case SIH_ENTER_STATE:
        case SIH_EXIT_STATE:
            push(static_cast<State *>(element)->hooks, hook);
            break;
        case SIH_START_ACTIVITY:
        case SIH_STOP_ACTIVITY:
            push(static_cast<Activity *>(element)->hooks, hook);
            break;
        case SIH_DATAITEM:
            push(static_cast<Dataitem *>(element)->hooks, hook);
            break;
        default:
            errprintf("\nsiAddHook(): illegal type %d\n", hook->type);
            break;
        }
        break;
    case SIH_CHART:
        // The element must have been passed as a Chart pointer, since a void pointer can only be
        // cast back to the type it came from.
        push(static_cast<Chart *>(element)->hooks, hook);
        break;
    default:
        errprintf("\nsiAddHook(): illegal mode %d\n", hook->mode);
        break;
    }
}

// Calls every hook of the list whose type holds the bit and whose mode is
// the given one.
static void callhooks(siHook *list, int typebit, int mode, void *element) {
    // The link is read after the call, so a hook function must not free its own hook. A hook it
    // adds goes to the front and is not reached in this walk. The mode must match exactly: a hook
    // with both low bits set, value 3, is called for neither mode 1 nor mode 2. The function's
    // result is ignored.
    for (siHook *h = list; h; h = h->next)
        if ((h->type & typebit) && (h->mode & 3) == mode) h->function(element, h->argument);
}

void siDoDataItemHooks(Dataitem *item, int mode) {
    callhooks(item->hooks, SIH_DATAITEM, mode, item);
}

void siDoEnterStateHooks(State *st, int mode) {
    callhooks(st->hooks, SIH_ENTER_STATE, mode, st);
}

void siDoExitStateHooks(State *st, int mode) { callhooks(st->hooks, SIH_EXIT_STATE, mode, st); }

// Uses the list of the item's chart instead of its own; an item without a home chart has no such
// hooks.
void siDoDataItemGeneralHook(Dataitem *item, int mode) {
    if (item->homechart) callhooks(item->homechart->hooks, SIH_DATAITEM, mode, item);
}

void siDoStartActivityGeneralHook(Activity *act, int mode) {
    if (act->homechart) callhooks(act->homechart->hooks, SIH_START_ACTIVITY, mode, act);
}

void siDoStopActivityGeneralHook(Activity *act, int mode) {
    if (act->homechart) callhooks(act->homechart->hooks, SIH_STOP_ACTIVITY, mode, act);
}
