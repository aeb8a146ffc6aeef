// Statechart arrows into transitions: paths through condition, junction,
// selection and DIAGRAM connectors are expanded into direct arrows, then
// every remaining arrow becomes a typed and scoped Transition.
#pragma once

struct SChart;
struct Chart;
struct Arrow;
struct Connector;
struct State;

void makearrows(SChart *chart);
// 1, or 6 after an ancestor was not found.
int buildarrow_rek(SChart *loaded, SChart *follow, Arrow *in, Connector *conn, State *source);
// 1, or 0 when the pass stopped on an error.
int consumearrowlist(SChart *chart);
