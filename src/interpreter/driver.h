// Step driver: one step is the update phase, then the step phase; each step
// runs inside one step transaction of the log manager.
#pragma once

struct Activity;
struct AChart;
struct Chart;
struct SChart;

extern int siLoopMode;     // read only by siExecute
extern int siActiveForms;  // read only by siExecute

// 1 a step was made, 0 the chart has terminated.
int siStep(Chart *chart);
// One step in its own log transaction; the changes counted.
int siExecuteOnce(Chart *chart);
void siStepSC(SChart *s);
void siStepAC(AChart *a);
void siHandleActivity(Activity *act);
// Steps until nothing changes (chart tools only).
void siExecute(Chart *chart);
