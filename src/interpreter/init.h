// Interpreter state and the initialisation of a loaded chart: data items
// cleared, default states entered, the top-level activity started.
#pragma once

#include <cstdint>

struct Activity;
struct AChart;
struct Chart;
struct Dataitem;
struct SChart;

extern int siTrace;         // non-zero: trace lines on standard output
extern int siStepCnt;       // 1 after siInit; every step phase adds 1
extern int siNumChanges;    // changes counted since the current step began
extern int siActivityMode;  // dispatch of started activities: 4 by
                            // implemented-by text, 42 none, else by code record

// Registered implementation of an activity, matched by name.
typedef void (*siActivityFunc)(Activity *act);
enum { SIAC_FUNCTIONS = 1, SIAC_PLACEHOLDER = 4 };
struct siActivityCode {
    siActivityCode *next;
    char *name;
    int kind;  // SIAC_FUNCTIONS or SIAC_PLACEHOLDER
    siActivityFunc start;
    siActivityFunc stop;
    int spare0;  // 0, unused
    int spare1;  // -1, unused
};
extern siActivityCode *siActivityCodes;

siActivityCode *newsiActivityCode(void);
void initsiActivityCode(siActivityCode *code);
siActivityCode *siGetActivityCode(Activity *act);

void siInit(Chart *chart);
void siInitStateChart(SChart *s);
void siInitActivityChart(AChart *a);
void siInitDataItems(Chart *chart);
void siInitDataItem(Dataitem *d);
void siInitStates(SChart *s);
void siInitActivities(AChart *a);
void siInitActivity(Activity *act, int level);
