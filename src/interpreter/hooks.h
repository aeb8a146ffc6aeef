// Hooks: callbacks on a state, activity or data item (item hooks) or on a
// whole chart (chart-wide hooks), called when a change is written or when
// the update phase makes it current.
#pragma once

#include <cstdint>

#include "chartlib/chart.h"

// Mode bits 0-1 (masked with 3) and 2-3 (masked with 12).
enum { SIH_DEFERRED = 1, SIH_IMMEDIATE = 2, SIH_ITEM = 4, SIH_CHART = 8 };
// Types.
enum {
    SIH_ENTER_STATE = 2, SIH_EXIT_STATE = 4, SIH_START_ACTIVITY = 16,
    SIH_STOP_ACTIVITY = 32, SIH_DATAITEM = 256
};

siHook *newsiHook(void);
void initsiHook(siHook *hook);
// 0 item hook, 3 chart-wide hook, else the failure's code.
int siSetHook(Chart *chart, int mode, int type, const char *name, siHookFunc function,
              int32_t argument);
void siAddHook(siHook *hook, void *element);

void siDoDataItemHooks(Dataitem *item, int mode);
void siDoEnterStateHooks(State *st, int mode);
void siDoExitStateHooks(State *st, int mode);
void siDoDataItemGeneralHook(Dataitem *item, int mode);
void siDoStartActivityGeneralHook(Activity *act, int mode);
void siDoStopActivityGeneralHook(Activity *act, int mode);
