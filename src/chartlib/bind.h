// Binding of label identifiers: every name in the label trees of a
// statechart gets the record it denotes (data item, activity or state) in
// its item's ref field.  Data items are looked up in the controlling
// activity chart first, then in the statechart; a missing name whose kind
// the context tells is declared there on the spot, under its upper-case name.
#pragma once

struct Chart;
struct SChart;
struct State;
struct Transition;
struct StaticReaction;
struct Item;

// Binding modes: the kind that an item's context implies.  Modes 1 to 5
// are also the DataitemKind of an item declared on the spot.
enum { BM_ACTIONS = -1, BM_UNKNOWN = 0, BM_CONDITION = 1, BM_EVENT = 2, BM_VALUE = 3, BM_STRING = 5 };

void beMatchItems(Chart *chart);
void bemis(SChart *chart, State *state);        // the state, its subtree, its next siblings
void bemit(SChart *chart, Transition *trans);   // one transition
void bemisr(SChart *chart, StaticReaction *sr); // one static reaction
void bemi_rek(SChart *chart, Item *item, int mode);
void beMatchInfoflowDataItems(Chart *chart);
