// Copies of chart records for the chart tools: states with their subtrees,
// connectors, transitions and static reactions into another statechart,
// and unlinked copies of states and activities.  Every copy owns its own
// texts and label trees.
#pragma once

struct SChart;
struct State;
struct Transition;
struct Connector;
struct StaticReaction;
struct Activity;

// Unlinked copies: name, type, depth, number and the texts and positions
// the record kind keeps; null when memory runs out.
State *copystate(State *state);
Activity *copyactivity(Activity *act);

// The state's subtree and its following siblings under parent (null for a
// DIAGRAM state), filed into chart; returns state.
State *clonestate(State *parent, State *state, SChart *chart);
// The transition and the rest of its scope list, into scope; their ends are
// looked up by name in chart.
void clonetrans(Transition *trans, State *scope, SChart *chart);
// The connector and its following connectors under parent.
void cloneconnector(State *parent, Connector *conn, SChart *chart);
// A new list in the same order.
StaticReaction *clonestatreact(StaticReaction *list);
