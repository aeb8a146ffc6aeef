// The communication manager's view of the chart: one cmVar per data item of
// the top chart and one cmActivity per leaf activity, kept in lists sorted
// and searched by the list library, and the subscriber entries of a
// variable.  The engine interface makes them; the messages between
// partitions read and write them.
#pragma once

#include "chartlib/activity.h"
#include "runtime/lists.h"

struct Proc;

// CmVarType: the communication manager's own codes, not the chart's kinds.
enum { CMV_NONE = 0, CMV_STRING = 1, CMV_INTEGER = 2, CMV_DOUBLE = 3, CMV_CONDITION = 4, CMV_EVENT = 5 };

struct cmVarSubscriber {
    cmVarSubscriber *next;
    Proc *proc;
};

// LSRecord gives node, kind 0, name and the data item (dataitem).
struct cmVar : LSRecord {
    int type;                     // CmVarType
    int changed;                  // changed by the interpreter in this pass
    cmVarSubscriber *subscribers;
    DataValue lastvalue;          // strings: an own copy (heap), never shared
    DataValue newvalue;           // strings: an own copy (heap), never shared
};

// LSRecord gives node, kind 0, name and the activity (activity).
struct cmActivity : LSRecord {
    char *rolename;  // the activity's implemented-by text
};

extern LSList cmVarList;
extern cmVar *cmVars;
extern LSList cmActivityList;
extern cmActivity *cmActivities;

void initcmVar(cmVar *v);
void initcmActivity(cmActivity *a);
cmVarSubscriber *newcmVarSubscriber(void);
void initcmVarSubscriber(cmVarSubscriber *s);
// Replaces *slot with an own copy of text (null stays null).
void cmSetValueText(char **slot, const char *text);
