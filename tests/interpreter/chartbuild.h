// Small charts built in code for the interpreter's tests and benchmark:
// records from the chart library's constructors, linked the way the chart
// reader links them, with label items already bound.
#pragma once

#include "chartlib/activity.h"
#include "chartlib/chart.h"
#include "chartlib/item.h"

char *cb_text(const char *text);

// A statechart with its DIAGRAM top state.
SChart *cb_statechart(const char *name);
// A state appended to parent's sons; parent null: the top state's son.
State *cb_state(SChart *chart, State *parent, const char *name, int type);
// Default son of an OR state, with the default transition's actions.
void cb_default(State *orstate, State *son, Item *action = nullptr);
Transition *cb_trans(State *source, State *target, Item *event, Item *cond = nullptr,
                     Item *action = nullptr, int type = TT_STATE2STATE);
StaticReaction *cb_reaction(State *st, Item *event, Item *cond, Item *action);

// An activity chart with its DIAGRAM top activity.
AChart *cb_actchart(const char *name);
// An activity appended to parent's sons; parent null: the top activity's son.
Activity *cb_activity(AChart *chart, Activity *parent, const char *name, int type);
// A CONTROL son of parent with its statechart.
SChart *cb_control(AChart *chart, Activity *parent, const char *name);

// A data item in the chart's list, kept sorted by name.
Dataitem *cb_data(Chart *chart, const char *name, int kind);

// Label items.
Item *cb_item(int type, int subtype, const char *text = nullptr, void *ref = nullptr);
Item *cb_ident(Dataitem *d);                      // E, C, X
Item *cb_ref(int subtype, void *ref, const char *text);  // st(A), in(S), tr!(C) ...
Item *cb_int(int value);
Item *cb_str(const char *text);
// A BASIC operator with left and right operand (son, son's next).
Item *cb_op(int subtype, Item *left, Item *right = nullptr);
Item *cb_and(Item *a, Item *b);
Item *cb_or(Item *a, Item *b);
Item *cb_not(Item *a);
// Chains items through next: an action list.
Item *cb_list(Item *a, Item *b, Item *c = nullptr, Item *d = nullptr);
Item *cb_assign(Dataitem *d, Item *expr);
Item *cb_if(Item *cond, Item *thenlist, Item *elselist = nullptr);
