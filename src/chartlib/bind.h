// Binding label identifiers: every name in a statechart's label trees is
// bound to the data item, activity or state it denotes; unknown data items
// are declared where the context tells their kind.  Information-flow members
// are bound to their data items.
#pragma once

struct Chart;
struct State;
struct Transition;
struct StaticReaction;
struct Item;

// Binding modes, the kind that an item's context implies; 1 to 5 are also
// the DataitemKind of an item declared on the spot.
enum { BM_ACTIONS = -1, BM_UNKNOWN = 0, BM_CONDITION = 1, BM_EVENT = 2, BM_VALUE = 3, BM_STRING = 5 };

// Binds every label tree of a statechart (other chart types: message).
void beMatchItems(Chart *chart);
void bemis(Chart *chart, State *state);
void bemit(Chart *chart, Transition *trans);
void bemisr(Chart *chart, StaticReaction *sr);
// mode: 2 event, 1 condition, 3 value, 5 string, 0 unknown, -1 action list.
void bemi_rek(Chart *chart, Item *item, int mode);
// Binds the members of the chart's information flows.
void beMatchInfoflowDataItems(Chart *chart);
// Binds the control statecharts of an activity chart, once its data items
// are all read.
void beScanAC4Statecharts(Chart *chart);
