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

// Progress texts only while cmDebug is set; the stream is flushed after each.
static void weiprogress(const char *text)
{
    if (!cmDebug)
        return;
    errprintf("%s", text);
    fflush(errstream());
}

int weiInitWorkflowEngine(void)
{
    weiprogress("[loading");
    if (!ThisProcPtr) {
        weiprogress("failed:\n");
        errprintf("ThisProcPtr unset, can't continue\n");
        return 1;
    }
    if (ThisProcPtr->roleid == 0) {
        weiprogress("failed:\n");
        errprintf("role unset, can't continue");
        return 1;
    }
    Role *role = findrole(ThisProcPtr->roleid);
    if (!role) {
        weiprogress("failed:\n");
        errprintf("role %d not found, can't continue", ThisProcPtr->roleid);
        return 1;
    }
    if (!role->chart) {
        weiprogress("failed:\n");
        errprintf("chart unset, can't continue");
        return 1;
    }
    if (role->homedir) {
        setworkingdir(role->homedir);
        addsearchpath(role->homedir);
    }
    cmChart = buildchart(role->chart);
    if (!cmChart) {
        weiprogress("failed:\n");
        errprintf("\nFatal Error: Loading of chart %s failed\n", role->chart);
        return 10;
    }
    if (cmChart->type != CT_ACTIVITY_CHART) {
        weiprogress("failed:\n");
        errprintf("\n%s must be an ACTIVITY chart for distributed execution\n", role->chart);
        return 5;
    }
    weiprogress("...charts");
    siInit(cmChart);
    weiprogress("...callbacks");
    siSetHook(cmChart, SIH_CHART | SIH_IMMEDIATE, SIH_START_ACTIVITY, nullptr, weiStartActivity, 0);
    siSetHook(cmChart, SIH_CHART | SIH_IMMEDIATE, SIH_DATAITEM, nullptr, weiChangeHook, 0);
    weiprogress("]");
    return 0;
}

int weiMakeStep(void)
{
    int changes = siExecuteOnce(cmChart);
    if (siActivityMode == 42)
        return cmEvaluateActivities(cmChart);
    return changes;
}

void weiExitWorkflowEngine(void)
{
    if (cmChart)
        FreeChart(cmChart);
    cmChart = nullptr;
}
