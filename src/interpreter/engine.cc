// Engine interface: loading and initialising the partition's chart, one
// step per pass, and the end.
#include "interpreter/engine.h"

#include <cstdio>

#include "chartlib/activity.h"
#include "chartlib/error.h"
#include "chartlib/files.h"
#include "chartlib/reader.h"
#include "interpreter/driver.h"
#include "interpreter/hooks.h"
#include "interpreter/init.h"
#include "runtime/cm.h"
#include "runtime/config.h"

Chart *cmChart;
const char *weiIDString = "statechart interpreter, chart-wide hooks";

int weiInitWorkflowEngine(void)
{
    cmTrace("[loading");
    if (!ThisProcPtr) {
        cmTrace("failed:\n");
        errprintf("ThisProcPtr unset, can't continue\n");
        return 1;
    }
    if (ThisProcPtr->roleid == 0) {
        cmTrace("failed:\n");
        errprintf("role unset, can't continue");
        return 1;
    }
    Role *role = findrole(ThisProcPtr->roleid);
    if (!role) {
        cmTrace("failed:\n");
        errprintf("role %d not found, can't continue", ThisProcPtr->roleid);
        return 1;
    }
    if (!role->chart) {
        cmTrace("failed:\n");
        errprintf("chart unset, can't continue");
        return 1;
    }
    if (role->homedir) {
        setworkingdir(role->homedir);
        addsearchpath(role->homedir);
    }
    // The home directory is set up before this call so that the chart's files can be looked up
    // there.
    cmChart = buildchart(role->chart);
    if (!cmChart) {
        cmTrace("failed:\n");
        errprintf("\nFatal Error: Loading of chart %s failed\n", role->chart);
        return 10;
    }
    // On a return of 5 cmChart still holds the loaded chart, and weiExitWorkflowEngine frees it.
    if (cmChart->type != CT_ACTIVITY_CHART) {
        cmTrace("failed:\n");
        errprintf("\n%s must be an ACTIVITY chart for distributed execution\n", role->chart);
        return 5;
    }
    cmTrace("...charts");
    siInit(cmChart);
    cmTrace("...callbacks");
    // Both hooks are set after siInit, so what siInit itself starts or changes is not reported
    // through them.
    siSetHook(cmChart, SIH_CHART | SIH_IMMEDIATE, SIH_START_ACTIVITY, nullptr, weiStartActivity, 0);
    siSetHook(cmChart, SIH_CHART | SIH_IMMEDIATE, SIH_DATAITEM, nullptr, weiChangeHook, 0);
    cmTrace("]");
    return 0;
}

int weiMakeStep(void)
{
    int changes = siExecuteOnce(cmChart);
    // In this mode siDispatchActivity sends no starts. cmEvaluateActivities runs after
    // siExecuteOnce has committed the step, and its result is returned in place of the step's
    // change count.
    if (siActivityMode == 42)
        return cmEvaluateActivities(cmChart);
    return changes;
}

void weiExitWorkflowEngine(void)
{
    if (cmChart)
        FreeChart(cmChart);
    // flowhost_i::get and put take a null cmChart to mean that there is nothing to read or update,
    // so the pointer must not outlive the chart. It also makes a second call do nothing.
    cmChart = nullptr;
}
