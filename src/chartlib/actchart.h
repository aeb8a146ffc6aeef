// Activity-chart and module-chart assembly: placing activities, modules and
// activity-chart connectors into their trees, the waiting lists, data flows
// made from the raw arrows, the leaf marks and the role assignment.
//
// The block readers (actblocks.cc) do the per-block work themselves: the
// parent lookup at the "parent" line, the waiting list, the sub-chart read at
// the "is" line and, at the end line, the call of add_activity/add_module and
// the sub-chart hand-over.  The functions below are what they and the driver
// call.
#pragma once

struct AChart;
struct MChart;
struct Activity;
struct ActConnector;
struct Module;

// 1 placed, 0 not placed.
int add_activity(AChart *chart, Activity *activity);
int add_module(MChart *chart, Module *module);
// End line of an activity block whose activity does not wait: add_activity,
// then the sub-chart hand-over (control statechart, embedded or generic
// activity chart).  consumeactivitylist places late activities the same way.
int placeactivity(AChart *chart, Activity *activity);  // 1 placed, 0 not
// One pass over the waiting list; the number placed.
int consumeactivitylist(AChart *chart);
int consumemodulelist(MChart *chart);
// 1 or 0.
int add_achartconn(AChart *chart, ActConnector *connector);
// After the last block: raw arrows into data flows; 1, or 0 on a stop.
int consumeactarrowlist(AChart *chart);
void makebasicactivities(AChart *chart);
// After the last block of a module chart.
void matchactivityroles(MChart *chart);
void matchactivities(Module *module, AChart *chart);
void matchactivitystates(Activity *activity);
// Chart-tool patch; the engine never calls it.
void beFormgenPatchAC(AChart *chart);
