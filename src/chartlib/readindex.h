// Lookup indexes of the charts being read.  The reader looks records up by
// name once per parent line, arrow end and data item; the plain searches walk
// the whole chart each time, which makes a load quadratic.  These indexes
// give the same answers (the first match in the searches' own order) in
// constant time.  The reader opens one per chart it loads and drops it when
// the load ends; a chart without an index is searched the plain way.
#pragma once

#include <vector>

struct Chart;
struct SChart;
struct State;
struct Connector;
struct Arrow;
struct Dataitem;

void ri_open(Chart *chart);
void ri_close(Chart *chart);
// Records of the chart were linked by other code (sub-chart insertion):
// rebuild from the chart's lists before the next lookup.
void ri_stale(Chart *chart);

// As search_state and search_connector.
State *ri_state(SChart *chart, const char *path);
Connector *ri_connector(SChart *chart, const char *name);

// The placement functions report each record they link into a level list,
// and ask for the last son or connector of a parent.
void ri_placestate(SChart *chart, State *state);
void ri_placeconn(SChart *chart, Connector *conn);
State *ri_lastson(SChart *chart, State *parent);
Connector *ri_lastconn(SChart *chart, State *parent);

// The raw arrows of the chart by source name, in list order from the back
// of the vector (the newest arrow last), so that arrows put at the front of
// the list while a vector is walked from its end are not met.  Open before
// the walk, report each arrow put at the front, close after.
void ri_arrowsopen(SChart *chart);
void ri_arrowpushed(SChart *chart, Arrow *arrow);
void ri_arrowsclose(SChart *chart);
// Null when the chart has no arrow index or no arrow leaves that name.
const std::vector<Arrow *> *ri_arrowsfrom(SChart *chart, const char *source, bool *indexed);

// Sorted data items: the item after which one named name goes (null: at
// the head).  *indexed is false when the chart has no index.
Dataitem *ri_dataitemafter(Chart *chart, const char *name, bool *indexed);
void ri_dataitemadded(Chart *chart, Dataitem *item);
