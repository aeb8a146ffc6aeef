// Engine interface: how the communication manager drives the interpreter
// of its partition.  It loads the role's chart, initialises the
// interpreter with two chart-wide hooks that report activity starts and
// data item changes back, builds the communication manager's variable and
// activity tables, makes one step per pass and hands received values to the
// interpreter's setters.
#pragma once

struct Chart;
struct Dataitem;
struct Activity;
struct cmVar;

extern Chart *cmChart;            // the loaded top activity chart
extern const char *weiIDString;   // identification in the start banner

// 0 ready, 1 process, role or chart name missing, 5 not an activity chart,
// 10 the chart could not be loaded.
int weiInitWorkflowEngine(void);
void weiInitVars(void);
void weiInitActivities(void);
void weiia(Activity *act);
// The number of changes of the step.
int weiMakeStep(void);
void weiSetCondition(cmVar *var, char value);
void weiSetString(cmVar *var, const char *text);
void weiSetInteger(cmVar *var, int value);
void weiSetDouble(cmVar *var, double value);
void weiGenerate(cmVar *var);
int weiChangeHook(void *item, int argument);
int weiStartActivity(void *act, int argument);
void weiExitWorkflowEngine(void);
